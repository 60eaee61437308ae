// The stored-file resolver and the certificate file of the fiscal set-up, against the sample back
// office (its resolver at get/, the stored files and the certificate's address) and a real local
// database in a temporary home.
#include "printing/fiscal/certificado_fiscal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "platform/format/shop_clock.h"
#include "platform/json/json.h"
#include "printing/fiscal/arquivo_api.h"
#include "startup/base/worker_thread.h"
#include "startup/database/tabelas_terminal.h"
#include "startup/session/tobrik_pdv_sessao.h"
#include "startup/terminal_da_sessao.h"
#include "support/backoffice/client_conf.h"
#include "support/backoffice/recorded_requests.h"
#include "support/backoffice/sample_back_office.h"
#include "support/db_values.h"
#include "support/files.h"
#include "support/relogio.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
namespace json = pdv::platform::json;
namespace printing = pdv::printing;
namespace startup = pdv::startup;
using pdv::platform::dialogs::SilentAbort;
using Textos = std::vector<std::string>;

constexpr const char* kBytes = "\x30\x82\x01\x00 certificado de teste";

class CertificadoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        backoffice_.start();
        home_.write("conf.ini", pdv::test::clientConf(backoffice_.baseUrl()));
        startup::DataModuleCreate();
        startup::TSessao& s = startup::createSession();
        s.UsuarioEmail = "operador@loja.exemplo";
        s.UsuarioSenha = "1234";
        pdv::test::terminalDaSessao(backoffice_.state().addTerminal(1, "Caixa 1").token);
        startup::Producao = true;
    }
    void TearDown() override {
        startup::releaseSession();
        startup::Tdm::destroy();
        backoffice_.stop();
    }

    // The stored-files table as a test makes it (the back office's schema does not carry it).
    void arquivo(int64_t id, const std::string& nome) {
        sql("create table if not exists arquivos (id integer primary key, file text)");
        sql("insert into arquivos (id, file) values (?, ?)", {id, nome});
    }
    static void sql(const std::string& texto, pdv::test::SqlValues valores = {}) {
        pdv::test::execute(startup::banco(), texto, valores);
    }
    // The back office stores the certificate under nome and points its certificate route at it.
    void certificadoNoServidor(const std::string& nome) {
        backoffice_.storedFiles().put(nome, kBytes);
        backoffice_.storedFiles().setCertificate(nome);
    }

    // The lines of vendabody, each without its time and version.
    Textos vendabody() const {
        Textos linhas;
        if (!fs::exists(home_ / "vendabody.txt")) return linhas;
        const std::string texto = home_.read("vendabody.txt");
        std::size_t inicio = 0;
        while (inicio < texto.size()) {
            const std::size_t fim = texto.find('\n', inicio);
            const std::string linha = texto.substr(inicio, fim - inicio);
            linhas.push_back(linha.substr(linha.find(" => ") + 4));
            inicio = fim == std::string::npos ? texto.size() : fim + 1;
        }
        return linhas;
    }

    // Runs each piece of work on a thread of its own, as the wait window does, and counts the
    // requests the back office got meanwhile.
    startup::WaitFor esperar() {
        return [this](const std::function<void()>& trabalho) {
            const std::size_t antes = backoffice_.requests().size();
            std::exception_ptr erro;
            std::thread t([&] {
                try {
                    trabalho();
                } catch (...) {
                    erro = std::current_exception();
                }
                startup::releaseThreadHandles();
            });
            t.join();
            pedidosNaEspera_ += backoffice_.requests().size() - antes;
            if (erro) std::rethrow_exception(erro);
        };
    }

    pdv::test::TempHome home_;
    pdv::test::ScopedDialogs dialogs_;
    pdv::test::SampleBackOffice backoffice_;
    std::size_t pedidosNaEspera_ = 0;
};

json::Object certificado(const json::Value& fileName, int64_t arquivoId) {
    json::Object c;
    c.put("file_name", fileName);
    c.put("arquivo_id", arquivoId);
    c.put("url", "");
    c.put("vencimento", "");
    c.put("senha", " segredo-do-pfx ");
    return c;
}

// ----------------------------------------------------------------------------------------------
// The resolver

TEST_F(CertificadoTest, IdSemLinhaNaoPedeNadaNemEscreveLog) {
    for (const bool comTabela : {false, true}) {
        if (comTabela) arquivo(4, "outro.pfx");
        json::Object r;
        r.put("arquivo_id", 5);
        printing::ObterUrlArquivo(r);
        EXPECT_EQ(r["arquivo"].toJson(), R"({"url":null,"arquivo_id":null,"file_name":null})") << comTabela;
    }
    EXPECT_TRUE(pdv::test::withPathStarting(backoffice_.requests(), "/get").empty());
    EXPECT_TRUE(vendabody().empty());
}

TEST_F(CertificadoTest, RespostaOkPreencheUrlNomeEId) {
    arquivo(5, "loja matriz.pfx");
    backoffice_.storedFiles().put("loja matriz.pfx", kBytes);
    json::Object r;
    r.put("arquivo_id", 5);
    printing::ObterUrlArquivo(r, esperar());

    json::Object& a = r.obj("arquivo");
    EXPECT_EQ(a.str("url"), backoffice_.baseUrl() + "arquivos/loja%20matriz.pfx");
    EXPECT_EQ(a["file_name"], json::Value("loja matriz.pfx"));
    EXPECT_EQ(a["arquivo_id"], json::Value(5));
    const auto pedidos = pdv::test::withPathStarting(backoffice_.requests(), "/get/", "POST");
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].body, R"({"arquivo":["loja matriz.pfx"]})");
    EXPECT_EQ(pdv::test::headerOf(pedidos[0], "Content-Type"), "application/json");
    EXPECT_EQ(pedidosNaEspera_, 1u);
    EXPECT_EQ(vendabody(), (Textos{R"({"arquivo":["loja matriz.pfx"]})", "200"}));
}

// A refusal or a reply without the array leaves the address null; each call logs body and status.
TEST_F(CertificadoTest, SemEnderecoNaRespostaUrlFicaNula) {
    arquivo(5, "loja.pfx");
    json::Object r;
    r.put("arquivo_id", 5);
    printing::ObterUrlArquivo(r);  // the back office does not store loja.pfx: 404
    EXPECT_TRUE(r.obj("arquivo")["url"].isNull());
    EXPECT_EQ(r.obj("arquivo")["file_name"], json::Value("loja.pfx"));

    backoffice_.failNext(200, R"({"arquivo":"nao e lista"})", 1, "/get");
    printing::ObterUrlArquivo(r);
    EXPECT_TRUE(r.obj("arquivo")["url"].isNull());
    EXPECT_EQ(vendabody(),
              (Textos{R"({"arquivo":["loja.pfx"]})", "404", R"({"arquivo":["loja.pfx"]})", "200"}));
}

TEST_F(CertificadoTest, SemRespostaLevantaErroEAnotaStatus0) {
    arquivo(5, "loja.pfx");
    std::string conf = pdv::test::clientConf(backoffice_.baseUrl());
    const std::string resolvedor = "resolvedor=" + backoffice_.baseUrl();
    conf.replace(conf.find(resolvedor), resolvedor.size(), "resolvedor=http://127.0.0.1:1/");
    home_.write("conf.ini", conf);
    json::Object r;
    r.put("arquivo_id", 5);
    EXPECT_THROW(printing::ObterUrlArquivo(r), std::runtime_error);
    EXPECT_EQ(vendabody(), (Textos{R"({"arquivo":["loja.pfx"]})", "0"}));
}

// ----------------------------------------------------------------------------------------------
// The certificate file

TEST_F(CertificadoTest, ResolvidoEBaixadoUmaVezComModo0600) {
    arquivo(5, "loja.pfx");
    certificadoNoServidor("loja.pfx");
    json::Object c = certificado("", 5);

    const printing::CertificateFile f = printing::certificateFile(c, esperar());
    EXPECT_EQ(f.path, home_ / "certificados" / "loja.pfx");
    EXPECT_EQ(f.password, "segredo-do-pfx");
    EXPECT_EQ(pdv::test::readFile(f.path), kBytes);
    EXPECT_EQ(fs::status(f.path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(home_ / "certificados").permissions(), fs::perms::owner_all);
    EXPECT_EQ(c.str("file_name"), "loja.pfx");
    EXPECT_EQ(c.str("url"), backoffice_.baseUrl() + "arquivos/loja.pfx");
    EXPECT_TRUE(dialogs_->texts().empty());
    // Every request went through the wait: the resolver, the certificate's address and the file.
    EXPECT_EQ(pedidosNaEspera_, backoffice_.requests().size());

    // The second set-up finds the file.
    backoffice_.clearRequests();
    EXPECT_EQ(printing::certificateFile(c, esperar()).path, f.path);
    EXPECT_TRUE(backoffice_.requests().empty());

    // The password appears in no log.
    for (const auto& e : fs::directory_iterator(home_.dir()))
        if (e.is_regular_file()) {
            EXPECT_EQ(pdv::test::readFile(e.path()).find("segredo"), std::string::npos) << e.path();
        }
}

TEST_F(CertificadoTest, NomeHostilFicaDentroDaPasta) {
    certificadoNoServidor("loja.pfx");
    const fs::path absoluto = home_.root() / "absoluto.pfx";
    struct Caso {
        std::string nome, base;
    };
    for (const Caso& k : {Caso{"../../x.pfx", "x.pfx"}, Caso{absoluto.string(), "absoluto.pfx"},
                          Caso{"..\\..\\w.pfx", "w.pfx"}}) {
        json::Object c = certificado(k.nome, 0);
        EXPECT_EQ(printing::certificateFile(c).path, home_ / "certificados" / k.base) << k.nome;
        EXPECT_EQ(pdv::test::readFile(home_ / "certificados" / k.base), kBytes);
    }
    EXPECT_FALSE(fs::exists(absoluto));
    EXPECT_FALSE(fs::exists(home_.root() / "outer" / "x.pfx"));
    EXPECT_FALSE(fs::exists(home_.root() / "x.pfx"));

    // A name with nothing plain left in it is not found, and nothing is fetched.
    backoffice_.clearRequests();
    json::Object c = certificado("../..", 0);
    EXPECT_THROW(printing::certificateFile(c), SilentAbort);
    EXPECT_EQ(dialogs_->texts(), Textos{"Certificado não encontrado"});
    EXPECT_TRUE(backoffice_.requests().empty());
}

TEST_F(CertificadoTest, SemNomeNemArquivoPedeUpload) {
    arquivo(7, "");
    using Caso = std::pair<json::Value, int64_t>;
    // A blank or missing name without an id; an id without a row; an id whose stored name is empty.
    for (const auto& [nome, id] :
         {Caso{"", 0}, Caso{"   ", 0}, Caso{json::Value(), 0}, Caso{"", 9}, Caso{"", 7}}) {
        json::Object c = certificado(nome, id);
        EXPECT_THROW(printing::certificateFile(c), SilentAbort) << nome.toJson() << " " << id;
    }
    EXPECT_EQ(dialogs_->texts(), Textos(5, "Faça Upload do certificado primeiro"));
    // Only the id with a row asked the resolver.
    EXPECT_EQ(pdv::test::withPathStarting(backoffice_.requests(), "/get/").size(), 1u);
}

TEST_F(CertificadoTest, DownloadFalhoTerminaEmCertificadoNaoEncontrado) {
    // The back office has no certificate for the company: its message, then the set-up's.
    json::Object c = certificado("loja.pfx", 0);
    EXPECT_THROW(printing::certificateFile(c), SilentAbort);
    EXPECT_EQ(dialogs_->texts(), (Textos{"Certificado não cadastrado", "Certificado não encontrado"}));
    EXPECT_EQ(c.str("url"), "");

    // Its address leads nowhere: nothing is left in the folder.
    backoffice_.storedFiles().setCertificate("sumido.pfx");
    EXPECT_THROW(printing::certificateFile(c), SilentAbort);
    EXPECT_EQ(dialogs_->texts().back(), "Certificado não encontrado");
    EXPECT_TRUE(fs::is_empty(home_ / "certificados"));
    EXPECT_NE(pdv::test::readFile(home_ / "log.txt").find("HTTP 404"), std::string::npos);
}

TEST_F(CertificadoTest, VencidoAvisaESegue) {
    fs::create_directories(home_ / "certificados");
    pdv::test::writeFile(home_ / "certificados" / "loja.pfx", kBytes);
    const QDateTime agora = pdv::test::horaLoja(QDate(2026, 12, 14), QTime(12, 0)).toUTC();
    const pdv::test::RelogioFixo relogio(agora);
    struct Caso {
        std::string vencimento;
        bool aviso;
        // The local table parametros_certificado names the date validade: read when there is
        // no vencimento.
        std::string validade = {};
    };
    const std::string ontem = agora.addDays(-1).toString(Qt::ISODate).toStdString();
    const std::string amanha = agora.addDays(1).toString(Qt::ISODate).toStdString();
    for (const Caso& k :
         {Caso{ontem, true}, Caso{" " + agora.addSecs(-60).toString(Qt::ISODate).toStdString() + " ", true},
          Caso{amanha, false}, Caso{"31/12/2020", false}, Caso{"", false},
          Caso{"", true, agora.addDays(-1).toString("yyyy-MM-dd").toStdString()},
          Caso{amanha, false, ontem}}) {
        json::Object c = certificado("loja.pfx", 0);
        c.set("vencimento", k.vencimento);
        if (!k.validade.empty()) c.set("validade", k.validade);
        const printing::CertificateFile f = printing::certificateFile(c);
        EXPECT_EQ(f.path, home_ / "certificados" / "loja.pfx");
        EXPECT_EQ(f.vencido, k.aviso);
        EXPECT_EQ(dialogs_->texts(), k.aviso ? Textos{"Certificado Vencido"} : Textos{})
            << k.vencimento << " " << k.validade;
        dialogs_->clear();
    }
    EXPECT_TRUE(backoffice_.requests().empty());
}

// An expiry without a time, as the back office sends it, is the shop's day at the company's
// offset: a certificate that expires on 1 January is valid through the whole of 31 December at
// the shop, in São Paulo as in Manaus, and expired from the shop's midnight.
TEST_F(CertificadoTest, VencimentoSemHoraEODiaDaLoja) {
    fs::create_directories(home_ / "certificados");
    pdv::test::writeFile(home_ / "certificados" / "loja.pfx", kBytes);
    sql("create table empresa (id integer, parametros_geral_id integer)");
    sql("create table parametros_geral (id integer, time_zone_id integer)");
    sql("create table time_zone (id integer, utc text)");
    sql("insert into empresa values (1, 7)");
    sql("insert into parametros_geral values (7, 3)");
    sql("insert into time_zone values (3, '-03:00')");
    struct Caso {
        int fuso;  // the company's offset in hours
        QDate dia;
        QTime hora;  // the shop's wall clock
        bool vencido;
    };
    for (const Caso& k :
         {Caso{-3, QDate(2026, 12, 31), QTime(21, 30), false},
          Caso{-3, QDate(2026, 12, 31), QTime(23, 59), false}, Caso{-3, QDate(2027, 1, 1), QTime(0, 1), true},
          Caso{-4, QDate(2026, 12, 31), QTime(20, 30), false},
          Caso{-4, QDate(2026, 12, 31), QTime(23, 59), false},
          Caso{-4, QDate(2027, 1, 1), QTime(0, 1), true}}) {
        SCOPED_TRACE(std::to_string(k.fuso) + " " + k.dia.toString("dd/MM").toStdString() + " " +
                     k.hora.toString("HH:mm").toStdString());
        sql("update time_zone set utc = ?", {k.fuso == -3 ? std::string("-03:00") : std::string("-04:00")});
        pdv::platform::format::forgetShopOffset();  // the company's data changed
        const pdv::test::RelogioFixo relogio(pdv::test::horaLoja(k.dia, k.hora, k.fuso));
        json::Object c = certificado("loja.pfx", 0);
        c.set("vencimento", "2027-01-01");
        EXPECT_EQ(printing::certificateFile(c).vencido, k.vencido);
        EXPECT_EQ(dialogs_->texts(), k.vencido ? Textos{"Certificado Vencido"} : Textos{});
        dialogs_->clear();
    }
}

}  // namespace

// A record handed on without its password (the fiscal copy of a stored sale) opens with the
// password of the terminal's certificate row of that file, else of its first row; a record that
// carries one keeps its own.
TEST_F(CertificadoTest, SemSenhaNoRegistroUsaADaTabelaLocal) {
    fs::create_directories(home_ / "certificados");
    for (const char* nome : {"loja.pfx", "outro.pfx"})
        pdv::test::writeFile(home_ / "certificados" / nome, kBytes);
    sql("create table parametros_certificado (id integer, file_name text, senha text)");
    sql("insert into parametros_certificado values (1, 'antigo.pfx', ' do-primeiro '), (2, 'loja.pfx', "
        "'da-loja')");
    struct Caso {
        std::string nome;
        bool comSenha;
        std::string senha;
    };
    for (const Caso& k : {Caso{"loja.pfx", false, "da-loja"}, Caso{"outro.pfx", false, "do-primeiro"},
                          Caso{"loja.pfx", true, "segredo-do-pfx"}}) {
        json::Object c = certificado(k.nome, 0);
        if (!k.comSenha) c.remove("senha");
        EXPECT_EQ(printing::certificateFile(c).password, k.senha) << k.nome << " " << k.comSenha;
        // The password is not written into the record.
        if (!k.comSenha) {
            EXPECT_EQ(c.indexOf("senha"), -1);
        }
    }
    EXPECT_TRUE(dialogs_->texts().empty());
}
