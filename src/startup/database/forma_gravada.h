// SQLite's storage rules as the local tables meet them: the affinity a column's declared type
// gives it, what a column of that affinity stores for a value bound to it, and what a query reads
// back of the stored value by the column's declared kind (platform::db::Query::appendRow). TConexao
// derives from these the rows it wrote instead of reading them (LerComoGravado, TrocasComoGravado,
// InserirJsonComoGravado); where a rule is not reproduced here, the answer is "not derived" and the
// caller reads the row.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/query.h"
#include "platform/json/json.h"

namespace pdv::startup::forma_gravada {

// SQLite's affinity rules on a declared type, in their order: "INT" gives INTEGER; "CHAR", "CLOB"
// or "TEXT" give TEXT; "BLOB" or no type give BLOB; "REAL", "FLOA" or "DOUB" give REAL; anything
// else NUMERIC.
enum class Afinidade { Integer, Text, Blob, Real, Numeric };
Afinidade afinidade(std::string_view declarado);
// INTEGER, REAL or NUMERIC: an integer and a double of the same value are stored alike.
inline bool numerica(Afinidade af) {
    return af == Afinidade::Integer || af == Afinidade::Real || af == Afinidade::Numeric;
}

// A value as SQLite holds it in a row: its storage class and value.
struct Guardado {
    enum class Classe { Inteiro, Real, Texto } classe = Classe::Texto;
    int64_t i = 0;
    double d = 0;
    std::string t;

    platform::db::Param comoParam() const;
};

// What a column of the given affinity stores for a bound value. Empty where this is not derived
// here: a text that may read as a number in a numeric column (SQLite's conversion of texts), a
// real in a text column (SQLite's own text of it), a real not finite, an integral real at or beyond
// 2^51 in magnitude or -0.0 in a numeric column, a null or a blob.
std::optional<Guardado> guardar(const platform::db::Param& valor, Afinidade af);

// A stored value read by the column's declared kind, as Query::appendRow reads it. Empty where
// this is not derived here: a text with digits read by a number kind, a real beyond the integers
// read by the integer kind.
std::optional<platform::json::Value> lerGuardado(const Guardado& g, platform::db::FieldKind tipo);

// A null read by the column's declared kind, as Query::appendRow reads it.
platform::json::Value nuloLido(platform::db::FieldKind tipo);

// What an update binds for a member's value: a null as an empty text, anything else as
// platform::db::paramFromJson binds it.
platform::db::Param ligadoNaAtualizacao(const platform::json::Value& valor);

// How v, bound by an update (ligadoNaAtualizacao) to a column of affinity af that a query reads by
// kind tipo, reads back once stored: as it stands (Igual), as troca (Troca), or not derived here
// (Falha). guardado, when given, receives the stored value (guardar's, as a parameter).
enum class Leitura { Igual, Troca, Falha };
inline Leitura leitura(Afinidade af, platform::db::FieldKind tipo, const platform::json::Value& v,
                       platform::json::Value& troca, platform::db::Param* guardado);

// leitura by guardar and lerGuardado, without its shortcuts for the values that stay as they are.
Leitura leituraGuardando(Afinidade af, platform::db::FieldKind tipo, const platform::json::Value& v,
                         platform::json::Value& troca, platform::db::Param* guardado);

// Inline: a finish asks it of every column of every item.
inline Leitura leitura(Afinidade af, platform::db::FieldKind tipo, const platform::json::Value& v,
                       platform::json::Value& troca, platform::db::Param* guardado) {
    using K = platform::db::FieldKind;
    // Numbers kept as they are: a finite real but -0.0 in a real column read as a real, an integer
    // in an integer column read as an integer.
    if (af == Afinidade::Real && tipo == K::Float) {
        if (v.isInteger()) {
            if (guardado) *guardado = v.asNumber();
            troca = static_cast<double>(v.asInteger());
            return Leitura::Troca;
        }
        if (v.isNumber()) {
            const double d = v.asNumber();
            if (std::isfinite(d) && !(d == 0 && std::signbit(d))) {
                if (guardado) *guardado = d;
                return Leitura::Igual;
            }
        }
    }
    if (af == Afinidade::Integer && tipo == K::Integer && v.isInteger()) {
        if (guardado) *guardado = static_cast<int64_t>(v.asInteger());
        return Leitura::Igual;
    }
    // A text in a column that keeps texts (text affinity, or a numeric one when it cannot read as a
    // number) read by a text kind stays as it is.
    if (v.isString() && (tipo == K::Text || tipo == K::Date || tipo == K::DateTime || tipo == K::Blob ||
                         tipo == K::Unknown)) {
        const auto semDigito = [](const std::string& t) {
            return std::none_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (af == Afinidade::Text || af == Afinidade::Blob || semDigito(v.stringRef())) {
            if (guardado) *guardado = v.stringRef();
            return Leitura::Igual;
        }
    }
    return leituraGuardando(af, tipo, v, troca, guardado);
}

}  // namespace pdv::startup::forma_gravada
