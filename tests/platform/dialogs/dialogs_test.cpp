/*
 * Tests the dialog shorthands, which forward to whichever service is installed. With no service
 * installed, texts go to stderr and questions and input boxes get negative answers. The tests swap
 * in a scripted service with install, which returns the service it replaced so that it can be
 * restored. The last test pins SilentAbort's place among the standard exception types.
 */
#include "platform/dialogs/dialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "support/scripted_dialogs.h"

namespace dialogs = pdv::platform::dialogs;
using dialogs::Icon;
using pdv::test::DialogCall;
using pdv::test::ScriptedDialogs;

namespace {

// Also records the default button of each question.
class DefaultRecordingDialogs : public ScriptedDialogs {
  public:
    // Records defaultYes before passing the question to the scripted answers, so a test can check
    // which default each shorthand asked for.
    bool question(Icon icon, const std::string& title, const std::string& text, bool defaultYes) override {
        defaults.push_back(defaultYes);
        return ScriptedDialogs::question(icon, title, text, defaultYes);
    }
    std::vector<bool> defaults;
};

TEST(DialogsTest, ShorthandsReachTheInstalledService) {
    auto scripted = std::make_shared<DefaultRecordingDialogs>();
    auto previous = dialogs::install(scripted);

    dialogs::information("info");
    // Warning takes the text first and the title second, as the expected table below shows.
    dialogs::warning("aviso", "Atenção");
    dialogs::error("erro");
    // Answers are queued before the questions and used in order: the first confirm gets true and
    // the second gets false.
    scripted->answer(true);
    scripted->answer(false);
    EXPECT_TRUE(dialogs::confirm("continuar?"));
    EXPECT_FALSE(dialogs::confirm("apagar?", "Excluir", false));

    const auto calls = scripted->calls();
    ASSERT_EQ(calls.size(), 5u);
    struct Expected {
        DialogCall::Kind kind;
        Icon icon;
        std::string title, text;
    };
    const Expected expected[] = {
        {DialogCall::Kind::Message, Icon::Information, dialogs::kDefaultTitle, "info"},
        {DialogCall::Kind::Message, Icon::Warning, "Atenção", "aviso"},
        {DialogCall::Kind::Message, Icon::Error, dialogs::kDefaultTitle, "erro"},
        {DialogCall::Kind::Question, Icon::Confirmation, dialogs::kDefaultTitle, "continuar?"},
        {DialogCall::Kind::Question, Icon::Confirmation, "Excluir", "apagar?"},
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].kind, expected[i].kind) << i;
        EXPECT_EQ(calls[i].icon, expected[i].icon) << i;
        EXPECT_EQ(calls[i].title, expected[i].title) << i;
        EXPECT_EQ(calls[i].text, expected[i].text) << i;
    }
    // A confirm without a third argument asks with Yes as the default; passing false makes No the
    // default.
    EXPECT_EQ(scripted->defaults, (std::vector<bool>{true, false}));

    // Installing gives back the service it replaces, so a test can put it back.
    EXPECT_EQ(dialogs::install(previous), scripted);
    // After the old service is reinstalled, the scripted service receives no more calls, so its
    // count stays at 5.
    dialogs::information("depois");
    EXPECT_EQ(scripted->calls().size(), 5u);
}

TEST(DialogsTest, WithoutAServiceTextsGoToStderrAndNothingWaits) {
    auto previous = dialogs::install(nullptr);
    testing::internal::CaptureStderr();
    dialogs::error("falha ao gravar", "Venda");
    // Even with Yes as the default, the question is answered No when no service is installed. The
    // empty title falls back to kDefaultTitle in the stderr line.
    const bool answer = dialogs::confirm("Deseja continuar?", {}, true);
    const auto typed = dialogs::service().input("Senha", "Digite a senha", "", true);
    const std::string out = testing::internal::GetCapturedStderr();
    // The previous service is put back before the checks, so the next tests find it installed.
    dialogs::install(previous);

    EXPECT_FALSE(answer) << "with nobody to answer, a question is answered No";
    EXPECT_FALSE(typed.has_value()) << "and an input box is cancelled";
    EXPECT_NE(out.find("[Venda] falha ao gravar"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("[") + dialogs::kDefaultTitle + "] Deseja continuar?"), std::string::npos)
        << out;
}

TEST(DialogsTest, SilentAbortIsNoOrdinaryFailure) {
    // MsgErro shows its box and throws SilentAbort. Logic that catches its own failures
    // (std::runtime_error, db::Error) lets it through to the guard around the window handler,
    // which catches it before any other std::exception.
    static_assert(std::is_base_of_v<std::exception, dialogs::SilentAbort>);
    // SilentAbort derives from std::exception but from neither runtime_error nor logic_error.
    // Handlers for those two types therefore let it pass.
    static_assert(!std::is_base_of_v<std::runtime_error, dialogs::SilentAbort>);
    static_assert(!std::is_base_of_v<std::logic_error, dialogs::SilentAbort>);
    // Its message must still be non-empty.
    EXPECT_STRNE(dialogs::SilentAbort().what(), "");
}

}  // namespace
