// The rows of a refresh set aside by the check and handed over again: each row comes back as the
// reply had it (names trimmed, without the key lookup's mark), also when the rows handed over are
// given back to be filled again with later rows of other shapes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "startup/sync/jsonObject.h"
#include "support/temp_folder.h"

using namespace pdv::startup;
namespace json = pdv::platform::json;

namespace {

// Rows of two tables of changing shapes: members added and left out, names with blanks around
// them, the key lookup's mark, long and short texts, every kind of value.
json::Object linhaDaResposta(int tabela, int i) {
    json::Object o;
    o.put(i % 13 == 0 ? " id " : "id", i);
    if (i % 5 != 0)
        o.put("descricao_do_produto", "produto " + std::to_string(i) + std::string(i % 3 * 12, 'x'));
    if (i % 17 == 0) o.put("update", i % 2 == 0);
    o.put("ativo", i % 2 == 0);
    o.put("preco", i / 4.0 + 0.01);
    o.put("sigla", i % 4 == 0 ? json::Value() : json::Value("S" + std::to_string(i % 10)));
    if (tabela == 1) o.put("estoque_minimo_da_loja", i * 3);
    if (i % 7 == 0) o.put(i % 14 == 0 ? "observacao" : "OBSERVACAO", std::string(40, 'o'));
    for (int k = 0; k < i % 4; ++k)
        o.put("extra_" + std::to_string(k), k);
    return o;
}

// What the reader is handed: the row without the mark, its names trimmed.
json::Object linhaEntregue(int tabela, int i) {
    const json::Object o = linhaDaResposta(tabela, i);
    json::Object e;
    for (std::size_t k = 0; k < o.size(); ++k) {
        if (o.name(k) == "update") continue;
        e.put(o.name(k) == " id " ? "id" : o.name(k), o.value(k));
    }
    return e;
}

// Keeps what it is handed and gives the rows back every few hundred rows, as the writer of a
// table does, so later rows are filled into objects that held earlier ones.
class Coletor : public TJsonSincronize::Leitor {
  public:
    void tabela(std::size_t indice) override {
        eventos.push_back("tabela " + std::to_string(indice));
        anterior_.clear();
    }
    void linha(json::Value&& registro, bool mesmosNomes) override {
        const json::Object& row = registro.asObject();
        std::vector<std::string> nomes;
        for (std::size_t k = 0; k < row.size(); ++k)
            nomes.push_back(row.name(k));
        // Claimed only where it holds: the writer then skips comparing the names.
        if (mesmosNomes && nomes != anterior_) ++mesmosNomesFalsos;
        anterior_ = std::move(nomes);
        eventos.push_back(row.toJson());
        lote_.add(std::move(registro));
        if (lote_.size() == 300) {
            descartar(std::move(lote_));
            lote_ = loteVazio();
        }
    }
    void fimTabela(std::size_t indice) override { eventos.push_back("fim " + std::to_string(indice)); }

    std::vector<std::string> eventos;
    int mesmosNomesFalsos = 0;

  private:
    json::Array lote_;
    std::vector<std::string> anterior_;
};

class LinhasReservadas : public ::testing::Test {
  protected:
    pdv::test::TempFolder pasta_{"pdv-linhas-reservadas"};
};

TEST_F(LinhasReservadas, CadaLinhaVoltaComoARespostaATrouxe) {
    // Enough rows that most are filled into objects given back, the second table's into the
    // first's.
    constexpr int kLinhas[] = {12000, 4000};
    const auto resposta = pasta_.path() / "resposta.json";
    std::vector<std::string> esperado;
    {
        std::ofstream out(resposta, std::ios::binary);
        out << R"({"registro": 16000, "protocolo": "R1", "resultado": {)";
        for (int t = 0; t < 2; ++t) {
            out << (t ? "," : "") << (t ? R"("produtos_estoque": [)" : R"("produtos": [)");
            esperado.push_back("tabela " + std::to_string(t));
            for (int i = 0; i < kLinhas[t]; ++i) {
                out << (i ? "," : "") << linhaDaResposta(t, i).toJson();
                esperado.push_back(linhaEntregue(t, i).toJson());
            }
            out << "]";
            esperado.push_back("fim " + std::to_string(t));
        }
        out << "}}";
    }
    TJsonSincronize dados;
    dados.Carregar(resposta);
    ASSERT_EQ(dados.Validar(), "");
    Coletor coletor;
    dados.Percorrer(coletor);
    ASSERT_EQ(coletor.eventos.size(), esperado.size());
    for (std::size_t k = 0; k < esperado.size(); ++k)
        ASSERT_EQ(coletor.eventos[k], esperado[k]) << "evento " << k;
    EXPECT_EQ(coletor.mesmosNomesFalsos, 0);
}

}  // namespace
