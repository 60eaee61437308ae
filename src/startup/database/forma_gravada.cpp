/*
 * Predicts, without running a statement, what a column gives back after an update binds a value to
 * it. afinidade classifies the declared type by SQLite's affinity rules, guardar models the
 * storage class the column keeps, and lerGuardado reads that back as a query of the given field
 * kind would. leituraGuardando chains the three. An empty optional or Falha means the case is not
 * predicted, and the caller gets nothing.
 */
#include "startup/database/forma_gravada.h"

#include <algorithm>
#include <cmath>

#include "platform/text/ascii.h"

namespace pdv::startup::forma_gravada {

namespace db = platform::db;
namespace json = platform::json;
using platform::text::containsIgnoreCase;
using platform::text::trimBlanks;

namespace {

bool temDigito(std::string_view texto) {
    return std::any_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A text without digits read as a real: SQLite reads its sign alone (after the blanks it skips), so
// one that begins with "-" reads as -0.0.
double realSemDigitos(std::string_view texto) {
    // The blanks skipped are the six ASCII whitespace characters; an all-blank text reads as 0.0.
    const std::size_t inicio = texto.find_first_not_of(" \t\n\v\f\r");
    return inicio != std::string_view::npos && texto[inicio] == '-' ? -0.0 : 0.0;
}

}  // namespace

Afinidade afinidade(std::string_view declarado) {
    const auto tem = [&](std::string_view parte) { return containsIgnoreCase(declarado, parte); };
    // Order matters as in SQLite: "int" wins over everything, so "POINT" is Integer, and text
    // rules precede real ones, so "CHARFLOAT" is Text.
    if (tem("int")) return Afinidade::Integer;
    if (tem("char") || tem("clob") || tem("text")) return Afinidade::Text;
    if (tem("blob") || declarado.empty()) return Afinidade::Blob;
    if (tem("real") || tem("floa") || tem("doub")) return Afinidade::Real;
    return Afinidade::Numeric;
}

// Guardado never holds a blob or null, so the text branch covers every other class.
db::Param Guardado::comoParam() const {
    return classe == Classe::Inteiro ? db::Param(i) : classe == Classe::Real ? db::Param(d) : db::Param(t);
}

std::optional<Guardado> guardar(const db::Param& valor, Afinidade af) {
    using C = Guardado::Classe;
    Guardado g;
    // An integer under text affinity is stored as its decimal text, e.g. 5 becomes "5".
    if (const int64_t* i = std::get_if<int64_t>(&valor)) {
        if (af == Afinidade::Text) {
            g.t = std::to_string(*i);
        } else if (af == Afinidade::Real) {
            g.classe = C::Real;
            g.d = static_cast<double>(*i);
        } else {
            g.classe = C::Inteiro;
            g.i = *i;
        }
        return g;
    }
    if (const double* d = std::get_if<double>(&valor)) {
        // A real under text affinity or a NaN or infinity is not predicted.
        if (af == Afinidade::Text || !std::isfinite(*d)) return std::nullopt;
        g.classe = C::Real;
        // A column of real affinity keeps a whole real as an integer and reads it back as a real:
        // -0.0 comes back as 0.0.
        g.d = af == Afinidade::Real && *d == 0 ? 0.0 : *d;
        // A whole real in an integer or numeric column becomes an integer, e.g. 3.0 is stored as 3
        // and later reads as "3" by text, not "3.0". Non-whole reals and blob affinity keep the
        // real.
        if (af == Afinidade::Integer || af == Afinidade::Numeric) {
            if (*d == std::trunc(*d)) {
                constexpr double kLimite = 2251799813685248.0;  // 2^51
                // -0.0 and whole reals at or beyond ±2^51 are not predicted.
                if (std::signbit(*d) && *d == 0) return std::nullopt;
                if (*d <= -kLimite || *d >= kLimite) return std::nullopt;
                g.classe = C::Inteiro;
                g.i = static_cast<int64_t>(*d);
            }
        }
        return g;
    }
    if (const std::string* t = std::get_if<std::string>(&valor)) {
        // Text with a digit in a numeric column might be converted to a number, so it is not
        // predicted; text without digits stays text.
        if (numerica(af) && temDigito(*t)) return std::nullopt;
        g.t = *t;
        return g;
    }
    return std::nullopt;  // null and blobs are not bound by an update
}

std::optional<json::Value> lerGuardado(const Guardado& g, db::FieldKind tipo) {
    using C = Guardado::Classe;
    using K = db::FieldKind;
    switch (tipo) {
        case K::Integer:
            if (g.classe == C::Inteiro) return json::Value(g.i);
            if (g.classe == C::Real) {
                // The negated test also rejects NaN; in range, the real is truncated toward zero,
                // e.g. 7.9 reads as 7.
                if (!(std::fabs(g.d) < 9.2e18)) return std::nullopt;
                return json::Value(static_cast<int64_t>(g.d));
            }
            // Stored text reads as 0 only when it has no digit; "abc" gives 0, but "5" stored
            // under text affinity is not predicted.
            if (temDigito(g.t)) return std::nullopt;
            return json::Value(int64_t{0});
        case K::Float:
            if (g.classe == C::Inteiro) return json::Value(static_cast<double>(g.i));
            if (g.classe == C::Real) return json::Value(g.d);
            if (temDigito(g.t)) return std::nullopt;
            return json::Value(realSemDigitos(g.t));
        case K::Boolean:
            if (g.classe == C::Inteiro) return json::Value(g.i != 0);
            if (g.classe == C::Real) return json::Value(g.d != 0);
            // Text counts as true only if, after trimming blanks, it equals "true" in any letter
            // case.
            return json::Value(json::equalsIgnoreCase(trimBlanks(g.t), "true"));
        case K::Unknown:
            if (g.classe == C::Inteiro) return json::Value(g.i);
            if (g.classe == C::Real) return json::Value(g.d);
            return json::Value(g.t);
        default:
            break;
    }
    // Any other kind reads the value as text; reals are written by the JSON number writer.
    if (g.classe == C::Inteiro) return json::Value(std::to_string(g.i));
    if (g.classe == C::Real) {
        std::string texto;
        json::writeNumber(texto, g.d);
        return json::Value(std::move(texto));
    }
    return json::Value(g.t);
}

json::Value nuloLido(db::FieldKind tipo) {
    switch (tipo) {
        case db::FieldKind::Integer:
        case db::FieldKind::Float:
            return json::Value(0);
        case db::FieldKind::Boolean:
            return json::Value(false);
        default:
            return json::Value(std::string());
    }
}

db::Param ligadoNaAtualizacao(const json::Value& valor) {
    // A null is bound as empty text, so it is stored and read back as text, never as NULL.
    return valor.isNull() ? db::Param(std::string()) : db::paramFromJson(valor);
}

Leitura leituraGuardando(Afinidade af, db::FieldKind tipo, const json::Value& v, json::Value& troca,
                         db::Param* guardado) {
    const std::optional<Guardado> g = guardar(ligadoNaAtualizacao(v), af);
    if (!g) return Leitura::Falha;
    std::optional<json::Value> lido = lerGuardado(*g, tipo);
    if (!lido) return Leitura::Falha;
    // On failure neither troca nor guardado is touched.
    if (guardado) *guardado = g->comoParam();
    troca = std::move(*lido);
    return Leitura::Troca;
}

}  // namespace pdv::startup::forma_gravada
