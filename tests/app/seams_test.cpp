// The program fills every seam at start or says why it leaves one empty.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/seams.h"
#include "platform/seam/seam.h"
#include "support/scripted_dialogs.h"

namespace {

using pdv::app::fillSeams;
using pdv::app::seamsLeftEmpty;
using pdv::app::seamsUnaccountedFor;

TEST(Seams, EveryOneIsFilledOrLeftEmptyWithAReason) {
    ASSERT_FALSE(pdv::platform::seam::allSeams().empty());
    fillSeams();
    std::string faltam;
    for (std::string_view nome : seamsUnaccountedFor())
        faltam += std::string(nome) + " ";
    EXPECT_TRUE(faltam.empty()) << "seams nobody fills: " << faltam;

    // What the list names as left empty is a seam of the program, and is really empty.
    for (const auto& vazia : seamsLeftEmpty()) {
        bool achada = false;
        for (const auto* s : pdv::platform::seam::allSeams()) {
            if (s->name() != vazia.name) continue;
            achada = true;
            EXPECT_FALSE(s->filled()) << vazia.name;
        }
        EXPECT_TRUE(achada) << vazia.name;
        EXPECT_FALSE(vazia.reason.empty()) << vazia.name;
    }
}

TEST(Seams, AFilledSeamHandsOutACopy) {
    pdv::platform::seam::Seam<int(int)> dobro{"dobro"};
    EXPECT_FALSE(dobro.filled());
    EXPECT_FALSE(dobro.get());
    dobro.fill([](int x) { return 2 * x; });
    auto f = dobro.get();
    dobro.clear();  // the copy still works after the slot is emptied
    EXPECT_EQ(f(21), 42);
    EXPECT_FALSE(dobro.filled());
}

// An empty seam is said to the operator by the seam itself, under the caller's name for it; a
// filled one says nothing and hands out its function.
TEST(Seams, AnEmptySeamSaysItIsNotInThisVersion) {
    pdv::test::ScopedDialogs dialogs;
    pdv::platform::seam::Seam<int(int)> dobro{"dobro"};
    EXPECT_FALSE(dobro.getOrReport("Dobro do valor"));
    EXPECT_EQ(dialogs->texts(), std::vector<std::string>{"Dobro do valor não disponível nesta versão"});
    dobro.fill([](int x) { return 2 * x; });
    EXPECT_EQ(dobro.getOrReport("Dobro do valor")(21), 42);
    EXPECT_EQ(dialogs->texts().size(), 1u);
}

}  // namespace
