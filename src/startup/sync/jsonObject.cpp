#include "startup/sync/jsonObject.h"

#include <stdexcept>

#include "platform/text/ascii.h"
#include "startup/database/quv_conexao.h"

namespace pdv::startup {

namespace json = platform::json;
using platform::text::trimBlanks;

namespace {

constexpr std::string_view kReinicio = "{\"registro\": 0 , \"protocolo\" : \"\"}";

// A row key: absent, null, empty text, or a whole number within 64 bits (as a number or as digits).
bool chaveValida(const json::Value* v) {
    return !rowKey(v).invalid();
}

bool valorSimples(const json::Value& v) {
    return !v.isObject() && !v.isArray();
}

}  // namespace

void TJsonSincronize::Carregar(std::string_view texto) {
    Reiniciar();
    json::Value lido = json::parse(texto);
    if (!lido.isObject()) throw std::runtime_error("a resposta não é um objeto JSON");
    documento_ = std::move(lido.asObject());
    const json::Value* resultado = documento_.find("resultado");
    if (resultado && !resultado->isNull() && !resultado->isObject())
        throw std::runtime_error("\"resultado\" não é um objeto");
}

int64_t TJsonSincronize::Registros() const {
    const json::Value* v = documento_.find("registro");
    if (!v || v->isNull()) return 0;
    if (v->isObject() || v->isArray() || v->isBoolean()) throw json::ConversionError("registro inválido");
    return v->asInteger();
}

std::string TJsonSincronize::Protocolo() const {
    return documento_["protocolo"].asString();
}

std::size_t TJsonSincronize::tableCount() const {
    return documento_["resultado"].asObject().size();
}

std::string TJsonSincronize::NomeTabela(std::size_t indice) const {
    return documento_["resultado"].asObject().name(indice);
}

json::Array& TJsonSincronize::SelecionarTabela(std::size_t indice) {
    json::Value& linhas = documento_["resultado"].asObject().value(indice);
    if (!linhas.isArray()) {
        throw std::runtime_error("a tabela " + NomeTabela(indice) + " não traz uma lista de registros");
    }
    linhas_ = &linhas.asArray();
    return *linhas_;
}

void TJsonSincronize::Reiniciar() {
    linhas_ = &vazio_;
    documento_ = json::parseObject(kReinicio);
}

std::string TJsonSincronize::Validar(bool* temMarcaUpdate) const {
    if (temMarcaUpdate) *temMarcaUpdate = false;
    const json::Object& resultado = documento_["resultado"].asObject();
    for (std::size_t i = 0; i < resultado.size(); ++i) {
        const std::string tabela(trimBlanks(resultado.name(i)));
        if (!TConexao::isPlainIdentifier(tabela))
            return "Nome de tabela recusado: \"" + resultado.name(i) + "\"";
        const json::Value& linhas = resultado.value(i);
        if (!linhas.isArray()) return "Tabela " + tabela + " não traz uma lista de registros";
        auto onde = [&](std::size_t j) { return "Tabela " + tabela + " registro " + std::to_string(j + 1); };
        // Rows of one table nearly always share their member names: a name equal to the
        // previous row's at the same place was checked already.
        const json::Object* anterior = nullptr;
        const json::Array& lista = linhas.asArray();
        for (std::size_t j = 0; j < lista.size(); ++j) {
            const json::Value& linha = lista[j];
            if (!linha.isObject()) return onde(j) + ": não é um objeto";
            const json::Object& row = linha.asObject();
            for (std::size_t k = 0; k < row.size(); ++k) {
                const std::string& nome = row.name(k);
                const bool conhecido = anterior && k < anterior->size() && anterior->name(k) == nome;
                // Names are written trimmed: " id " is the key.
                const std::string_view coluna = trimBlanks(nome);
                if (!conhecido && !TConexao::isPlainIdentifier(coluna))
                    return onde(j) + ": nome de coluna recusado \"" + nome + "\"";
                const json::Value& valor = row.value(k);
                if (!valorSimples(valor))
                    return onde(j) + ": valor da coluna " + nome + " não é um valor simples";
                switch (coluna.size()) {
                    case 2:
                        if (json::equalsIgnoreCase(coluna, "id") && !chaveValida(&valor))
                            return onde(j) + ": id inválido";
                        break;
                    case 6:
                        if (temMarcaUpdate && json::equalsIgnoreCase(coluna, "update"))
                            *temMarcaUpdate = true;
                        break;
                    case 10:
                        if (json::equalsIgnoreCase(coluna, "hibrido_id") && !chaveValida(&valor))
                            return onde(j) + ": hibrido_id inválido";
                        break;
                    default:
                        break;
                }
            }
            anterior = &row;
        }
    }
    return {};
}

}  // namespace pdv::startup
