/*
 * Pins the behaviour of the JSON Value, Object and Array types and of parse, parseObject,
 * parseArray, writeNumber and writeString. Objects keep their members in insertion order,
 * duplicates included. Lookups match names ignoring ASCII case and answer with the first match;
 * small objects are scanned and wide ones use a name index that must stay exact through every
 * change. Reading a missing member through a non-const object appends it as null, and containers
 * made that way are written as null until filled. Numbers keep Integer or Number kind and are
 * written with the shortest digits of their 15-digit decimal; every parse error carries the byte
 * offset where reading stopped.
 */
#include "platform/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace pdv::platform::json {
namespace {

// ---------------------------------------------------------------------------------------------
// Order and duplicates

TEST(JsonObject, KeepsInsertionOrderWhenBuiltAndWhenParsed) {
    // put appends, a non-const operator[] appends a missing name, and set appends when no member
    // matches. Output follows the order of those calls, not the names.
    Object o;
    o.put("zeta", 1);
    o.put("alfa", "x");
    o["meio"] = true;
    o.set("beta", nullptr);
    EXPECT_EQ(o.toJson(), R"({"zeta":1,"alfa":"x","meio":true,"beta":null})");

    const std::string text = R"({"z":1,"a":{"y":2,"b":3},"m":[3,1,2]})";
    // Parsed members keep the text's order, so compact input is written back unchanged.
    Object parsed = parseObject(text);
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed.name(0), "z");
    EXPECT_EQ(parsed.name(1), "a");
    EXPECT_EQ(parsed.name(2), "m");
    EXPECT_EQ(parsed.toJson(), text);
}

TEST(JsonObject, KeepsDuplicateMembersOnParseAndPut) {
    const std::string text = R"({"a":1,"A":2,"a":3})";
    // All three members survive parsing, even though a, A and a are one name to lookups.
    Object o = parseObject(text);
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o.toJson(), text);
    EXPECT_EQ(o["a"].asInteger(), 1);  // lookup finds the first
    // A finds the first a too, since lookups ignore ASCII case.
    EXPECT_EQ(o["A"].asInteger(), 1);

    // put never replaces: a fourth member named a is appended.
    o.put("a", 4);
    EXPECT_EQ(o.toJson(), R"({"a":1,"A":2,"a":3,"a":4})");
}

TEST(JsonObject, SetReplacesFirstMatchWhilePutAppends) {
    Object o = parseObject(R"({"a":1,"b":2,"A":3})");
    // set replaces the value of the first case-insensitive match and keeps its stored name a. B
    // has no match, so put appends it, and set appends novo the same way when nothing matches.
    o.set("A", 9);
    EXPECT_EQ(o.toJson(), R"({"a":9,"b":2,"A":3})");
    o.put("B", 5);
    EXPECT_EQ(o.toJson(), R"({"a":9,"b":2,"A":3,"B":5})");
    o.set("novo", "x");
    EXPECT_EQ(o.toJson(), R"({"a":9,"b":2,"A":3,"B":5,"novo":"x"})");
}

TEST(JsonObject, RemoveTakesOnlyTheFirstMatch) {
    Object o = parseObject(R"({"a":1,"b":2,"A":3})");
    // remove("A") takes the first match, the lowercase a at index 0. The second call then finds A,
    // and the third finds nothing and returns false.
    EXPECT_TRUE(o.remove("A"));
    EXPECT_EQ(o.toJson(), R"({"b":2,"A":3})");
    EXPECT_TRUE(o.remove("a"));
    EXPECT_EQ(o.toJson(), R"({"b":2})");
    EXPECT_FALSE(o.remove("a"));
    EXPECT_EQ(o.toJson(), R"({"b":2})");
}

// ---------------------------------------------------------------------------------------------
// Lookup

struct NameCase {
    const char* stored;
    const char* asked;
    bool found;
};

// Lets gtest print a parameter as its two names instead of raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.stored << "\" / \"" << c.asked << '"';
}

class JsonLookup : public ::testing::TestWithParam<NameCase> {};

// Each name pair is checked by equalsIgnoreCase and by every const lookup. "outro" sits at index
// 0, so a match is at 1. A const operator[] on a missing name reads as null, giving 0, without
// adding.
TEST_P(JsonLookup, IgnoresAsciiCaseOnly) {
    const NameCase& c = GetParam();
    EXPECT_EQ(equalsIgnoreCase(c.stored, c.asked), c.found);
    Object o;
    o.put("outro", 0);
    o.put(c.stored, 1);
    const Object& co = o;
    EXPECT_EQ(co.indexOf(c.asked), c.found ? 1 : -1);
    EXPECT_EQ(co.find(c.asked) != nullptr, c.found);
    EXPECT_EQ(co[c.asked].asInteger(), c.found ? 1 : 0);
    EXPECT_EQ(o.size(), 2u);  // const reads never add

    // The same through the name index of a wide object.
    Object largo;
    for (int i = 0; i < 40; ++i)
        largo.put("campo" + std::to_string(i), 0);
    largo.put(c.stored, 1);
    ASSERT_NE(largo.find("campo0"), nullptr);  // a lookup that may change the object builds the index
    const Object& cl = largo;
    // Const lookups after the index exists must agree with the scan on the small object above.
    EXPECT_EQ(cl.indexOf(c.asked), c.found ? 40 : -1);
    EXPECT_EQ(cl[c.asked].asInteger(), c.found ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, JsonLookup,
    ::testing::Values(NameCase{"nome", "nome", true}, NameCase{"Nome", "nome", true},
                      NameCase{"codigo_barras", "CODIGO_BARRAS", true},
                      NameCase{"VlrTotal", "vLRtOTAL", true}, NameCase{"ação", "ação", true},
                      // non-ASCII letters are compared byte for byte
                      NameCase{"ação", "AÇÃO", false}, NameCase{"AÇÃO", "ação", false},
                      NameCase{"Ação", "ação", true},
                      // only A-Z fold: "[" and "{" differ by the same 32 as "A" and "a"
                      NameCase{"a[", "a{", false}, NameCase{"@", "`", false},
                      NameCase{"nome", "nomes", false}, NameCase{"nome", "", false}, NameCase{"", "", true},
                      // names of eight bytes and more, the case differing in the
                      // first word, a later word or the last bytes, or not at all
                      NameCase{"descricao_complementar", "descricao_complementar", true},
                      NameCase{"Descricao_complementar", "descricao_complementar", true},
                      NameCase{"descricao_Complementar", "descricao_complementar", true},
                      NameCase{"descricao_complementaR", "descricao_complementar", true},
                      NameCase{"descricao_complementas", "descricao_complementar", false},
                      NameCase{"xescricao_complementar", "descricao_complementar", false},
                      NameCase{"valor_un", "VALOR_UN", true}, NameCase{"valor_un@", "valor_un`", false},
                      NameCase{"valor[unitario", "valor{unitario", false}));

// Rows of one query take the first row's name index: every lookup answers as the row's own index
// would, through later changes too; an object whose names differ in any way keeps its own.
TEST(JsonObject, IndexTakenFromARowOfTheSameNames) {
    // Builds a row whose member i holds i, in the order of the names given.
    auto linha = [](const std::vector<std::string>& nomes) {
        Object o;
        for (std::size_t i = 0; i < nomes.size(); ++i)
            o.put(nomes[i], static_cast<int64_t>(i));
        return o;
    };
    std::vector<std::string> nomes;
    for (int i = 0; i < 30; ++i)
        nomes.push_back("coluna_" + std::to_string(i));
    // Index 30 holds a case variant of coluna_3; lookups of either spelling must answer 3, from
    // index 3.
    nomes.push_back("Coluna_3");  // a later duplicate of another case: the first one answers
    Object modelo = linha(nomes);

    Object igual = linha(nomes);
    // igual has exactly modelo's names, so it may take modelo's index instead of building one.
    igual.indexLike(modelo);
    for (std::size_t i = 0; i < 30; ++i)
        EXPECT_EQ(igual["COLUNA_" + std::to_string(i)].asInteger(), static_cast<int64_t>(i));
    EXPECT_EQ(igual.indexOf("ausente"), -1);
    // After set appends nova and remove drops coluna_0, every member shifts down one: coluna_29
    // moves from 29 to 28, and coluna_3's value stays 3. The taken index must follow the row's own
    // changes, while modelo keeps 0 for coluna_0.
    igual.set("nova", 99);
    EXPECT_TRUE(igual.remove("coluna_0"));
    EXPECT_EQ(igual["nova"].asInteger(), 99);
    EXPECT_EQ(igual["coluna_3"].asInteger(), 3);
    EXPECT_EQ(igual.indexOf("coluna_29"), 28);
    EXPECT_EQ(modelo.indexOf("coluna_0"), 0);  // the model keeps its own

    // One name in another case, another order or one member more: the model's index would point
    // at the wrong places, so it is not taken.
    for (const auto& mudar : std::vector<std::function<void(std::vector<std::string>&)>>{
             [](std::vector<std::string>& n) { n[7] = "COLUNA_7"; },
             [](std::vector<std::string>& n) { std::swap(n[1], n[2]); },
             [](std::vector<std::string>& n) { n.insert(n.begin(), "extra"); }}) {
        // Each change makes the model's index answer wrongly for some name, yet lookups must still
        // match a scan of outros.
        std::vector<std::string> outros = nomes;
        mudar(outros);
        Object outra = linha(outros);
        outra.indexLike(modelo);
        for (std::size_t i = 0; i < outros.size(); ++i) {
            // The expected index is the first name equal to outros[i] ignoring case. With extra
            // inserted at 0, coluna_3 is at 4, and Coluna_3 also answers 4.
            const int esperado = [&] {
                for (std::size_t j = 0; j < outros.size(); ++j)
                    if (equalsIgnoreCase(outros[j], outros[i])) return static_cast<int>(j);
                return -1;
            }();
            EXPECT_EQ(outra.indexOf(outros[i]), esperado) << outros[i];
            // find must point at the very member indexOf names.
            EXPECT_EQ(outra.find(outros[i]), &outra.value(static_cast<std::size_t>(esperado))) << outros[i];
        }
    }
}

// A wide object answers every lookup as reading its members in turn would, through any mix of
// appends (duplicates in other cases included), replacements, removals, renames, copies and
// mutable iteration: the first member of a name is found, and members keep their order.
// A name is found by the ASCII rule at every length and place: one byte changed anywhere is
// another name, one letter in the other case is the same; in small objects (read in turn) and
// wide ones (through the index).
TEST(JsonObject, NamesOfEveryLengthDifferAtEveryPlace) {
    // One member gives a small object read in turn. Forty give 39 fillers plus the name, read
    // through the index.
    for (const std::size_t membros : {std::size_t{1}, std::size_t{40}}) {
        for (std::size_t n = 1; n <= 20; ++n) {
            Object o;
            for (std::size_t k = 1; k < membros; ++k)
                o.put("outro" + std::to_string(k), 0);
            // Names of n copies of a cover every length from 1 to 20 bytes, and each byte place is
            // tested.
            const std::string nome(n, 'a');
            o.put(nome, 1);
            for (std::size_t lugar = 0; lugar < n; ++lugar) {
                SCOPED_TRACE("membros " + std::to_string(membros) + ", nome de " + std::to_string(n) +
                             ", lugar " + std::to_string(lugar));
                std::string outro = nome;
                // b at one place makes another name; A there differs only in ASCII case, so it
                // must still find the member.
                outro[lugar] = 'b';
                EXPECT_EQ(o.find(outro), nullptr);
                outro[lugar] = 'A';
                ASSERT_NE(o.find(outro), nullptr);
                EXPECT_EQ(o.find(outro)->asInteger(), 1);
            }
            // One byte longer is another name, even though it starts with the stored one.
            EXPECT_EQ(o.find(nome + "a"), nullptr);
        }
    }
}

// Model test: modelo holds the names the object should have, in order. Each of 6000 steps applies
// one random change to both, then checks the size, every name and every lookup against a scan of
// the model.
TEST(JsonObject, WideObjectLookupStaysExactThroughEveryChange) {
    const std::vector<std::string> nomes = {"id",
                                            "ID",
                                            "Id",
                                            "nome",
                                            "NOME",
                                            "valor",
                                            "Valor",
                                            "qtd",
                                            "a",
                                            "b",
                                            "c",
                                            "d",
                                            "e",
                                            "f",
                                            "g",
                                            "h",
                                            "i",
                                            "j",
                                            "k",
                                            "l",
                                            "m",
                                            "n",
                                            "o",
                                            "p",
                                            "q",
                                            "r",
                                            "s",
                                            "t",
                                            "u_v",
                                            "U_V",
                                            "xyz1",
                                            "xyz2",
                                            "xyz3",
                                            "xyz4",
                                            "",
                                            "long_member_name_of_a_row",
                                            "LONG_MEMBER_NAME_OF_A_ROW"};
    // primeiro is the reference lookup: the first model name equal to nome ignoring ASCII case, or
    // -1.
    auto primeiro = [](const std::vector<std::string>& modelo, const std::string& nome) {
        for (std::size_t i = 0; i < modelo.size(); ++i)
            if (equalsIgnoreCase(modelo[i], nome)) return static_cast<int>(i);
        return -1;
    };
    // A fixed seed and a linear congruential step make the run repeat exactly. Shifting out the
    // low eight bits before the modulo avoids their short cycles.
    uint32_t semente = 12345;
    auto sorteio = [&](uint32_t n) {
        semente = semente * 1103515245u + 12345u;
        return (semente >> 8) % n;
    };
    Object o;
    std::vector<std::string> modelo;  // the member names, in order
    for (int passo = 0; passo < 6000; ++passo) {
        if (passo % 600 == 0) {  // from small to wide again, across the size the index starts at
            o.clear();
            modelo.clear();
        }
        // nomes mixes case variants of one name (id, ID, Id), the empty name and long names, so
        // duplicates and case matches come up often.
        const std::string& nome = nomes[sorteio(static_cast<uint32_t>(nomes.size()))];
        switch (sorteio(10)) {
            // put always appends, so the model appends too, duplicates included.
            case 0:
            case 1:
                o.put(nome, passo);
                modelo.push_back(nome);
                break;
            // set replaces the first match and keeps its stored name, so the model grows only when
            // no name matches.
            case 3:
                o.set(nome, passo);
                if (primeiro(modelo, nome) < 0) modelo.push_back(nome);
                break;
            // A non-const operator[] read adds a missing name as null, as set would.
            case 4:
                (void)o[nome];
                if (primeiro(modelo, nome) < 0) modelo.push_back(nome);
                break;
            // remove takes only the first match, mirrored by erasing the model's first match.
            case 5:
            case 8:
                if (const int i = primeiro(modelo, nome); i >= 0) modelo.erase(modelo.begin() + i);
                o.remove(nome);
                break;
            // rename at a random position can create or undo duplicates and case variants, so the
            // index must follow a name changed in place.
            case 6:
                if (!modelo.empty()) {
                    const std::size_t i = sorteio(static_cast<uint32_t>(modelo.size()));
                    o.rename(i, nome);
                    modelo[i] = nome;
                }
                break;
            // One time in twenty, removeAll drops every member matching the name. Otherwise the
            // object is copied and moved back, checking that the index survives copy and move
            // assignment.
            case 7:
                if (sorteio(20) == 0) {
                    o.removeAll(nome);
                    std::erase_if(modelo, [&](const std::string& m) { return equalsIgnoreCase(m, nome); });
                } else {
                    Object copia = o;
                    o = std::move(copia);
                }
                break;
            // One time in three, truncate keeps the first n members, with n from 0 to the size.
            // Otherwise the case goes on to the iteration rename.
            case 2:
                if (sorteio(3) == 0) {
                    const std::size_t n = sorteio(static_cast<uint32_t>(modelo.size() + 1));
                    o.truncate(n);
                    modelo.resize(n);
                    break;
                }
                [[fallthrough]];
            default: {
                // A name changed through mutable iteration, as code that trims names does.
                const std::size_t alvo = modelo.empty() ? 0 : sorteio(static_cast<uint32_t>(modelo.size()));
                std::size_t i = 0;
                for (auto& [m, v] : o) {
                    (void)v;
                    if (i++ == alvo) m = nome;
                }
                if (!modelo.empty()) modelo[alvo] = nome;
                break;
            }
        }
        // Size and order must match the model after every step.
        ASSERT_EQ(o.size(), modelo.size()) << "passo " << passo;
        for (std::size_t i = 0; i < modelo.size(); ++i)
            ASSERT_EQ(o.name(i), modelo[i]) << "passo " << passo;
        const Object& co = o;
        for (const std::string& n : nomes) {
            ASSERT_EQ(co.indexOf(n), primeiro(modelo, n)) << "passo " << passo << " nome " << n;
            // find runs on the non-const object, so a find that added a missing name would make
            // the object and the model differ.
            const Value* v = o.find(n);
            ASSERT_EQ(v != nullptr, primeiro(modelo, n) >= 0) << "passo " << passo << " nome " << n;
        }
    }
}

// assignText must turn any kind (null, boolean, numbers, short and long text, object or array)
// into a string equal to Value(texto) and written the same way.
TEST(JsonValue, AssignTextMakesATextOfAnyValue) {
    const std::string longo(40, 'x');
    const std::vector<Value> antes = {Value(),
                                      Value(true),
                                      Value(7),
                                      Value(2.5),
                                      Value("curto"),
                                      Value(longo),
                                      Value(Object{{"a", 1}}),
                                      Value(Array{1, 2})};
    for (const Value& v : antes) {
        for (const std::string& texto : {std::string(), std::string("abc"), longo + "y"}) {
            Value alvo = v;
            alvo.assignText(texto);
            EXPECT_TRUE(alvo.isString()) << v.toJson();
            EXPECT_EQ(alvo, Value(texto)) << v.toJson();
            EXPECT_EQ(alvo.toJson(), Value(texto).toJson()) << v.toJson();
        }
    }
    // A container made by reading a null is a text once assigned, not a null.
    Object o;
    (void)o["filho"].asObject();
    o["filho"].assignText("t");
    EXPECT_EQ(o.toJson(), R"({"filho":"t"})");
}

// ---------------------------------------------------------------------------------------------
// Missing members and null

TEST(JsonObject, MissingMemberReadThroughNonConstObjectIsAppendedAsNull) {
    Object o = parseObject(R"({"id":7})");
    // Asking through contains and indexOf never adds.
    EXPECT_FALSE(o.contains("nome"));
    EXPECT_EQ(o.indexOf("nome"), -1);
    EXPECT_EQ(o.size(), 1u);  // asking does not add

    // Each typed read through a non-const object appends the missing member as null and returns
    // empty text, 0 or false. The output lists them in read order.
    EXPECT_EQ(o.str("nome"), "");
    EXPECT_EQ(o.integer("qtde"), 0);
    EXPECT_EQ(o.number("valor"), 0.0);
    EXPECT_FALSE(o.boolean("ativo"));
    EXPECT_TRUE(o["outro"].isNull());
    EXPECT_EQ(o.toJson(), R"({"id":7,"nome":null,"qtde":null,"valor":null,"ativo":null,"outro":null})");

    // Read again under another case: found, not added twice.
    EXPECT_EQ(o.str("NOME"), "");
    EXPECT_EQ(o.size(), 6u);
}

TEST(JsonValue, NullReadsAsEmptyZeroFalse) {
    // A default Value, one built from nullptr and a parsed null are all null.
    for (const Value& v : {Value(), Value(nullptr), parse("null")}) {
        EXPECT_TRUE(v.isNull());
        EXPECT_EQ(v.asString(), "");
        EXPECT_EQ(v.asNumber(), 0.0);
        EXPECT_EQ(v.asInteger(), 0);
        EXPECT_FALSE(v.asBoolean());
        // asObject and asArray on null read as empty containers instead of throwing.
        EXPECT_TRUE(v.asObject().empty());
        EXPECT_TRUE(v.asArray().empty());
        EXPECT_EQ(v.toJson(), "null");
    }
}

TEST(JsonObject, MissingMemberReadAsObjectIsWrittenAsNullUntilFilled) {
    Object o;
    // obj on a missing name appends a member and returns a reference to its empty object. While
    // empty, the member reports null and is written as null.
    Object& cliente = o.obj("cliente");
    EXPECT_TRUE(cliente.empty());
    EXPECT_TRUE(o["cliente"].isNull());
    EXPECT_FALSE(o["cliente"].isObject());
    EXPECT_EQ(o.toJson(), R"({"cliente":null})");

    // Putting a member through the reference fills the member in place, so it becomes an object
    // and is written as one.
    cliente.put("nome", "Maria");
    EXPECT_TRUE(o["cliente"].isObject());
    EXPECT_EQ(o.toJson(), R"({"cliente":{"nome":"Maria"}})");

    // Reading a member of it adds that member, so the object is written from then on.
    Object p;
    // str on the inner object appends cep as null, making endereco non-empty, so it is written as
    // an object.
    EXPECT_EQ(p.obj("endereco").str("cep"), "");
    EXPECT_EQ(p.toJson(), R"({"endereco":{"cep":null}})");
}

TEST(JsonObject, MissingMemberReadAsArrayIsWrittenAsNullUntilFilled) {
    Object o;
    // arr behaves like obj: null until filled, with the reference still used as items are added.
    Array& itens = o.arr("itens");
    EXPECT_EQ(o.toJson(), R"({"itens":null})");
    itens.add(1);
    itens.addObject().put("a", "b");
    EXPECT_EQ(o.toJson(), R"({"itens":[1,{"a":"b"}]})");
}

TEST(JsonObject, ExplicitNullMemberReadAsObjectStaysNullUntilFilled) {
    // A member that is already null in the text follows the same rule: obj leaves it null until
    // something is put in it.
    Object o = parseObject(R"({"x":null})");
    o.obj("x");
    EXPECT_EQ(o.toJson(), R"({"x":null})");
    o.obj("x").put("k", 1);
    EXPECT_EQ(o.toJson(), R"({"x":{"k":1}})");
}

TEST(JsonValue, ExplicitEmptyContainersAreWrittenAsThemselves) {
    // Only implicit containers are written as null; one constructed or parsed empty is written as
    // {} or [].
    EXPECT_EQ(Value(Object()).toJson(), "{}");
    EXPECT_EQ(Value(Array()).toJson(), "[]");
    EXPECT_EQ(parse(R"({"a":{},"b":[]})").toJson(), R"({"a":{},"b":[]})");
}

// asObject and asArray throw on text and on the other container kind, and numeric reads throw on
// an object. Null, by contrast, reads as empty.
TEST(JsonValue, ContainerOfOtherKindRaisesConversionError) {
    Value text("abc");
    EXPECT_THROW(text.asObject(), ConversionError);
    EXPECT_THROW(text.asArray(), ConversionError);
    Value arr = parse("[1]");
    EXPECT_THROW(arr.asObject(), ConversionError);
    Value obj = parse(R"({"a":1})");
    EXPECT_THROW(obj.asNumber(), ConversionError);
    EXPECT_THROW(obj.asInteger(), ConversionError);
}

// ---------------------------------------------------------------------------------------------
// Text read as a number

struct NumericText {
    const char* text;
    double number;
};

TEST(JsonValue, NumericTextReadsAsNumber) {
    // Text is trimmed of spaces, tabs and line ends before reading, and a leading + or a bare .5
    // is accepted. asInteger gives the same number truncated.
    const std::vector<NumericText> cases = {
        {"  12.5 ", 12.5}, {"-3", -3},  {"1e3", 1000},      {"+7", 7},      {"0", 0},
        {"-0.25", -0.25},  {".5", 0.5}, {"\t42\r\n", 42.0}, {"1E-2", 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Value(c.text).asNumber(), c.number);
        EXPECT_EQ(Value(c.text).asInteger(), static_cast<int64_t>(c.number));
    }
}

TEST(JsonValue, TextThatIsNotANumberRaisesConversionError) {
    // Anything but a whole number after trimming is refused, including empty text, a comma
    // decimal, two signs, hex, nan and infinities.
    for (const char* text : {"", "   ", "12abc", "abc", "1,5", "R$ 10", "1.2.3", "-", "+", ".", "+-5", "--5",
                             "nan", "inf", "-Infinity", "0x10", "1e", "12 3"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Value(text).asNumber(), ConversionError);
        EXPECT_THROW(Value(text).asInteger(), ConversionError);
    }
    // Through a member, as the rule is phrased.
    Object o = parseObject(R"({"qtde":"dois"})");
    EXPECT_THROW(o.number("qtde"), ConversionError);
    EXPECT_THROW(o.integer("qtde"), ConversionError);
}

TEST(JsonValue, IntegerReadingTruncatesTowardZeroAndKeepsWholeTextExact) {
    EXPECT_EQ(Value("12.9").asInteger(), 12);
    EXPECT_EQ(Value("-12.9").asInteger(), -12);
    EXPECT_EQ(Value(-7.99).asInteger(), -7);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so whole text must be read as an
    // integer directly.
    EXPECT_EQ(Value(" 9007199254740993 ").asInteger(), 9007199254740993LL);
    // The int64 minimum reads exactly. One past the maximum, and the double 1e300, are out of
    // range and throw.
    EXPECT_EQ(Value("-9223372036854775808").asInteger(), std::numeric_limits<int64_t>::min());
    EXPECT_THROW(Value("9223372036854775808").asInteger(), ConversionError);
    EXPECT_THROW(Value(1e300).asInteger(), ConversionError);
}

// Text reads true only when it is true ignoring case and surrounding spaces; other text is false
// rather than an error. Numbers are true when not zero.
TEST(JsonValue, BooleanReading) {
    EXPECT_TRUE(Value("true").asBoolean());
    EXPECT_TRUE(Value(" TRUE ").asBoolean());
    EXPECT_FALSE(Value("false").asBoolean());
    EXPECT_FALSE(Value("sim").asBoolean());
    EXPECT_TRUE(Value(2).asBoolean());
    EXPECT_TRUE(Value(0.5).asBoolean());
    EXPECT_FALSE(Value(0).asBoolean());
}

TEST(JsonValue, ScalarsReadAsTextInTheirJsonForm) {
    EXPECT_EQ(Value(42).asString(), "42");
    EXPECT_EQ(Value(2.5).asString(), "2.5");
    EXPECT_EQ(Value(100000.0).asString(), "100000");
    EXPECT_EQ(Value(true).asString(), "true");
    // A container read as text gives its JSON form, with / escaped as everywhere in output.
    EXPECT_EQ(parse(R"({"a":"x/y"})").asString(), R"({"a":"x\/y"})");
}

// ---------------------------------------------------------------------------------------------
// Numbers

TEST(JsonNumbers, Int64ExactThroughParseAndWrite) {
    // Integers at the int64 limits and 2^53 + 1 keep Integer kind and are written back digit for
    // digit.
    const std::string text = "[9007199254740993,-9223372036854775808,9223372036854775807,0,-1]";
    Array a = parseArray(text);
    ASSERT_EQ(a.size(), 5u);
    for (const Value& v : a)
        EXPECT_TRUE(v.isInteger());
    EXPECT_EQ(a[0].asInteger(), 9007199254740993LL);
    EXPECT_EQ(a[1].asInteger(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(a[2].asInteger(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(a.toJson(), text);

    EXPECT_EQ(Value(std::numeric_limits<int64_t>::min()).toJson(), "-9223372036854775808");
    EXPECT_EQ(Value(std::numeric_limits<int64_t>::max()).toJson(), "9223372036854775807");
    EXPECT_EQ(Value(9007199254740993LL).asString(), "9007199254740993");
}

TEST(JsonNumbers, UnsignedBeyondInt64BecomesDouble) {
    const uint64_t big = std::numeric_limits<uint64_t>::max();
    // 2^64 - 1 is above the int64 maximum, whether built from a uint64 or parsed, so it is kept as
    // a double and asInteger throws.
    for (const Value& v : {Value(big), parse("18446744073709551615")}) {
        EXPECT_TRUE(v.isNumber());
        EXPECT_FALSE(v.isInteger());
        EXPECT_EQ(v.asNumber(), 18446744073709551615.0);
        EXPECT_THROW(v.asInteger(), ConversionError);
    }
    // A uint64 that fits in int64 stays an Integer.
    Value fits(static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
    EXPECT_TRUE(fits.isInteger());
    EXPECT_EQ(fits.asInteger(), std::numeric_limits<int64_t>::max());
}

struct NumberOut {
    double value;
    const char* text;
};

// Numbers are plain from 1e-6 up to below 1e15 and use exponent form outside that range. The
// exponent has a + only when positive and no padding zeros. From 1e15 up, the shortest digits that
// read back are used, as 4503599627370496.5 shows. -0 is written 0, and non-finite values as null.
TEST(JsonNumbers, OutputIsPinned) {
    const std::vector<NumberOut> cases = {
        {3.0, "3"},
        {0.1, "0.1"},
        {1.5, "1.5"},
        {-2.5, "-2.5"},
        {123456.789, "123456.789"},
        {0.3, "0.3"},
        {-0.0, "0"},
        {100000.0, "100000"},
        {1500000.0, "1500000"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1e+15"},
        {1e20, "1e+20"},
        {1.5e300, "1.5e+300"},
        {0.000001, "0.000001"},
        {0.0000123, "0.0000123"},
        {1e-7, "1e-7"},
        {-2.5e-10, "-2.5e-10"},
        {5e-324, "5e-324"},
        {-999999999999999.0, "-999999999999999"},
        {-1.25e-8, "-1.25e-8"},
        {4503599627370496.5, "4.503599627370496e+15"},
        {1e-300, "1e-300"},
        {1.5e-310, "1.5e-310"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Value(c.value).toJson(), c.text);
        std::string out;
        writeNumber(out, c.value);
        EXPECT_EQ(out, c.text);
        // Non-finite values are written as null and cannot read back as themselves, so only finite
        // ones are checked.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(parse(c.text).asNumber(), c.value);  // reads back the same
        }
    }
    EXPECT_EQ(Value(42).toJson(), "42");
    EXPECT_EQ(Value(-7).toJson(), "-7");
}

// Sums and products of money carry a binary residue past the 15th significant digit; it never
// leaves the program. Beyond 1e15 a double keeps every digit it has.
// For numbers of every kind the program writes (decimals of a few places, their sums and
// products, any double between them), the text written reads back as the double nearest the
// number's 15-digit decimal (from 1e15 up, as the number itself), with the fewest significant
// digits that do so, plain from 1e-6 up to 1e15. Random numbers; the seed is printed.
TEST(JsonNumbers, EveryNumberIsWrittenWithTheShortestDigitsOfItsFifteenDigitDecimal) {
    // A new seed each run, printed so a failure can be rerun with it.
    const unsigned semente = std::random_device{}();
    std::printf("semente: %u\n", semente);
    SCOPED_TRACE("semente " + std::to_string(semente));
    std::mt19937_64 gerador(semente);
    // Counts significant digits before any exponent, dropping the point, the sign and leading and
    // trailing zeros. For example, "0.0150" gives "00150", then "150", then "15", so 2.
    const auto digitos = [](const std::string& texto) {
        std::string d;
        for (const char c : texto.substr(0, texto.find('e')))
            if (c >= '0' && c <= '9') d += c;
        const std::size_t primeiro = d.find_first_not_of('0');
        d = primeiro == std::string::npos ? std::string() : d.substr(primeiro);
        while (!d.empty() && d.back() == '0')
            d.pop_back();
        return d.size();
    };
    // Returns the double nearest d's 15-significant-digit decimal. %.14e prints one digit before
    // the point and fourteen after, so 0.30000000000000004 becomes 3.00000000000000e-01 and reads
    // back as 0.3.
    const auto alvo = [](double d) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.14e", d);
        return std::strtod(buf, nullptr);
    };
    const auto verificar = [&](double d) {
        if (d == 0 || !std::isfinite(d)) return;
        const std::string texto = Value(d).toJson();
        // From 1e15 up the text must read back as d itself; below that, as the 15-digit target.
        const double esperado = std::fabs(d) >= 1e15 ? d : alvo(d);
        ASSERT_EQ(std::strtod(texto.c_str(), nullptr), esperado) << texto << " for " << d;
        const std::size_t n = digitos(texto);
        // Shortest check: with n significant digits written, printing the target with n - 1 digits
        // (precision n - 2) must give another double. For example, "8.28" has n = 3, so "8.3e+00"
        // must not read back as the target.
        if (n > 1) {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.*e", static_cast<int>(n) - 2, esperado);
            ASSERT_NE(std::strtod(buf, nullptr), esperado) << texto << " is not the shortest: " << buf;
        }
        const double grandeza = std::fabs(d);
        // Between 1e-6 and 1e15 the text must have no exponent and, when it has a point, no
        // trailing zero.
        if (grandeza >= 1e-6 && grandeza < 1e15) {
            ASSERT_EQ(texto.find('e'), std::string::npos) << texto;
            const bool semZeroAoFim = texto.find('.') == std::string::npos || texto.back() != '0';
            ASSERT_TRUE(semZeroAoFim) << texto;
        }
    };
    std::uniform_int_distribution<int64_t> inteiros(-2'000'000'000'000LL, 2'000'000'000'000LL);
    std::uniform_int_distribution<int> casas(0, 9);
    std::uniform_real_distribution<double> expoentes(-8, 16);
    // Each round checks four numbers: a decimal of up to nine digits with 0 to 9 places, that
    // decimal plus up to ±999.99, the decimal times 1.07, and a power of ten between 1e-8 and 1e16
    // with a random sign.
    for (int i = 0; i < 200000; ++i) {
        const double decimal =
            static_cast<double>(inteiros(gerador) % 1'000'000'000) / std::pow(10.0, casas(gerador));
        verificar(decimal);
        verificar(decimal + static_cast<double>(inteiros(gerador) % 100'000) / 100);
        verificar(decimal * 1.07);
        verificar(std::pow(10.0, expoentes(gerador)) * (inteiros(gerador) % 2 ? 1 : -1));
    }
}

TEST(JsonNumbers, ResidueBeyondFifteenDigitsIsNotWritten) {
    // Each case carries a binary error past the 15th digit, and the output is the shortest form of
    // the 15-digit decimal. So 0.1 + 0.2 is written 0.3, and 123456789.1234567 rounds to
    // 123456789.123457.
    const std::vector<NumberOut> cases = {
        {0.1 + 0.2, "0.3"},
        {3.99 * 2 + 0.3, "8.28"},
        {129.94 - 1e-13, "129.94"},
        {1.1 + 2.2, "3.3"},
        {-(0.1 + 0.2), "-0.3"},
        {123456789.1234567, "123456789.123457"},
        {0.1234567, "0.1234567"},
        {1e-7 + 1e-23, "1e-7"},
        {9223372036854775808.0, "9.223372036854776e+18"},
        // Rounding to 15 digits that reaches the next power of ten, crosses into the plain
        // decimals or gives a whole number; more than 15 digits in and out of the plain decimals.
        {999999999999999.9, "1e+15"},
        {9.9999999999999995e-7, "0.000001"},
        {2.9999999999999996, "3"},
        {0.99999999999999994, "1"},
        {100000000000000.5, "100000000000000"},
        {123456789012345.6, "123456789012346"},
        {12345.678901234567, "12345.6789012346"},
        {-0.1234567890123456, "-0.123456789012346"},
        {0.000001234567890123456, "0.00000123456789012346"},
        {1.234567890123456e-9, "1.23456789012346e-9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Value(c.value).toJson(), c.text);
    }
    // Inside an object, as a document is sent.
    EXPECT_EQ(Object({{"total_nota", 3.99 * 2 + 0.3}, {"url", "a/b"}}).toJson(),
              R"({"total_nota":8.28,"url":"a\/b"})");
}

TEST(JsonNumbers, ParsedNumbersKeepTheirKind) {
    // 1.0 and 1e3 parse as Number though whole, and -0 parses as Integer. All are written by
    // value, so 1.0 gives 1 and 2.50 gives 2.5.
    Array a = parseArray("[1,1.0,1e3,-0,-0.0,2.50]");
    EXPECT_TRUE(a[0].isInteger());
    EXPECT_FALSE(a[1].isInteger());
    EXPECT_FALSE(a[2].isInteger());
    EXPECT_EQ(a.toJson(), "[1,1,1000,0,0,2.5]");
}

// ---------------------------------------------------------------------------------------------
// Strings

struct StringOut {
    std::string text;
    std::string json;
};

TEST(JsonStrings, EscapingOnOutput) {
    const std::vector<StringOut> cases = {
        {"a/b", R"("a\/b")"},
        {"http://x/y", R"("http:\/\/x\/y")"},
        {"diz \"oi\"", R"("diz \"oi\"")"},
        {"c:\\temp", R"("c:\\temp")"},
        {"l1\nl2", R"("l1\nl2")"},
        {"a\tb", R"("a\tb")"},
        {"\r\b\f", R"("\r\b\f")"},
        {std::string("\x01", 1), R"("\u0001")"},
        {std::string("\x1f", 1), R"("\u001f")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\x7f", "\"\x7f\""},
        {"Ação Ü ñ €", "\"Ação Ü ñ €\""},  // UTF-8 bytes go out as they are
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Value(c.text).toJson(), c.json);
        std::string out;
        writeString(out, c.text);
        EXPECT_EQ(out, c.json);
        EXPECT_EQ(parse(c.json).asString(), c.text);  // and back
    }
    Object o;
    o.put("a/b", 1);
    EXPECT_EQ(o.toJson(), R"({"a\/b":1})");  // names follow the same rule
}

// Every byte value at every place of texts longer than the writer's eight-byte steps, among
// plain bytes and bytes of UTF-8 letters, is written as the byte-by-byte rule says.
TEST(JsonStrings, EveryByteAtEveryPlaceIsEscapedByTheRule) {
    const auto porByte = [](std::string_view texto) {
        std::string out = "\"";
        for (const char ch : texto) {
            const auto c = static_cast<unsigned char>(ch);
            static const std::map<unsigned char, std::string> curtos = {
                {'"', "\\\""}, {'\\', "\\\\"}, {'/', "\\/"},  {'\b', "\\b"},
                {'\f', "\\f"}, {'\n', "\\n"},  {'\r', "\\r"}, {'\t', "\\t"}};
            if (auto it = curtos.find(c); it != curtos.end()) {
                out += it->second;
            } else if (c < 0x20) {
                char u[8];
                std::snprintf(u, sizeof u, "\\u%04x", c);
                out += u;
            } else {
                out += ch;
            }
        }
        return out + "\"";
    };
    // Two backgrounds: 19 plain bytes, and 20 bytes of multi-byte UTF-8 letters plus ab, so a
    // replaced byte may also cut a letter. All 256 byte values go at every place and must match
    // porByte.
    for (const std::string& fundo : {std::string(19, 'x'), std::string("çãõ€çãõ€ab")}) {
        for (int byte = 0; byte < 256; ++byte) {
            for (std::size_t lugar = 0; lugar < fundo.size(); ++lugar) {
                std::string texto = fundo;
                texto[lugar] = static_cast<char>(byte);
                std::string out;
                writeString(out, texto);
                ASSERT_EQ(out, porByte(texto)) << "byte " << byte << " at " << lugar;
            }
        }
    }
}

TEST(JsonStrings, EscapesInInputAreDecodedToUtf8) {
    EXPECT_EQ(parse(R"("\u00e7\u00e3o")").asString(), "ção");
    EXPECT_EQ(parse(R"("\u20AC")").asString(), "€");
    EXPECT_EQ(parse(R"("\ud83d\ude00")").asString(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(parse(R"("a\/b\"\\\n\t\u0041")").asString(), "a/b\"\\\n\tA");
    EXPECT_EQ(parse("\"Ação\"").asString(), "Ação");
    Object o = parseObject(R"({"descri\u00e7\u00e3o":"x"})");
    // Member names decode by the same rule.
    EXPECT_EQ(o.name(0), "descrição");
}

TEST(JsonStrings, BrokenEscapesAreParseErrors) {
    // A lone high surrogate, an unknown escape, a non-hex digit and a raw newline inside a string
    // are all refused.
    for (const char* text : {R"("\ud83d")", R"("\x41")", R"("\u00g1")", "\"a\nb\""}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse(text), ParseError);
    }
}

// ---------------------------------------------------------------------------------------------
// Output and parsing

TEST(JsonParse, OutputIsCompact) {
    const char* pretty = R"(
        {
            "a" : [ 1 , 2.5 , "x" ] ,
            "b" : { "c" : true , "d" : null } ,
            "e" : [ ] ,
            "f" : { }
        }
    )";
    // All white space outside strings is dropped on output.
    EXPECT_EQ(parse(pretty).toJson(), R"({"a":[1,2.5,"x"],"b":{"c":true,"d":null},"e":[],"f":{}})");
}

struct BadText {
    std::string text;
    std::size_t position;  // byte where the reader stopped
};

// The position is the byte offset where reading stopped. "{"a":1} x" stops at the x, offset 8.
// "01" stops at 1, since a leading zero ends the number. Text that ends early, such as "[1,2",
// names its size.
TEST(JsonParse, MalformedTextRaisesParseErrorWithPosition) {
    const std::vector<BadText> cases = {
        {"", 0},         {"   ", 3},       {"{", 1},          {"[1,2", 4},
        {R"({"a":)", 5}, {R"({"a":1)", 6}, {R"("abc)", 4},    {R"({"a":1} x)", 8},
        {"[1]]", 3},     {"[1] [2]", 4},   {"nul", 3},        {"abc", 0},
        {"True", 0},     {"[1,]", 3},      {R"({"a" 1})", 5}, {"{'a':1}", 1},
        {"01", 1},       {"[1,2,,3]", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const ParseError& e) {
            EXPECT_EQ(e.position(), c.position);
            EXPECT_NE(std::string(e.what()).find("JSON inválido"), std::string::npos);
        }
    }
}

TEST(JsonParse, OnlyWhiteSpaceMayFollowTheValue) {
    using namespace std::string_literals;
    // A NUL byte after the value is not a terminator: it is refused at its offset, 9 in the third
    // case, after a space and a newline.
    const std::vector<BadText> cases = {
        {"{\"a\":1}\0"s, 7},
        {"{\"a\":1}\0{\"b\":2}"s, 7},
        {"{\"a\":1} \n\0xyz"s, 9},
        {"[1]\0]"s, 3},
        {"1\0"s, 1},
        {"\"x\"\0"s, 3},
        {"null\0"s, 4},
        {"\0{}"s, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        try {
            parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const ParseError& e) {
            EXPECT_EQ(e.position(), c.position);
            EXPECT_NE(std::string(e.what()).find("JSON inválido"), std::string::npos);
        }
        // parseObject applies the same rule.
        EXPECT_THROW(parseObject(c.text), ParseError);
    }
    // A NUL byte inside a string is refused too; escaped, it is text like any other.
    EXPECT_THROW(parse("[\"a\0b\"]"s), ParseError);
    EXPECT_EQ(parse(R"(["a\u0000b"])").asArray()[0].asString(), "a\0b"s);
    // White space of the four JSON kinds around the value is allowed.
    EXPECT_EQ(parseObject(" {\"a\":1} \t\r\n ").toJson(), R"({"a":1})");
}

TEST(JsonParse, RefusesNestingDeeperThanTheLimit) {
    // Depth 512 is accepted. In 200000 brackets, the 513th, at offset 512, is refused.
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_EQ(parse(nested(512)).toJson(), nested(512));
    try {
        parse(nested(200000));  // would exhaust the stack when destroyed
        ADD_FAILURE() << "parsed";
    } catch (const ParseError& e) {
        EXPECT_EQ(e.position(), 512u);
    }
    // Brackets inside strings do not count.
    std::string text = R"(["[[[{{{\"[",)" + nested(510) + "]";
    EXPECT_EQ(parse(text).toJson(), R"(["[[[{{{\"[",)" + nested(510) + "]");
}

// Every refusal names the byte where the reader stopped: the byte that cannot begin or continue
// what is read, the last byte of a whole token out of place, the text's size when it ends early.
TEST(JsonParse, RefusalsNameWhereTheReaderStopped) {
    using namespace std::string_literals;
    // Worked positions: "-" stops at its end, offset 1. "-01" stops at the second digit, offset 2,
    // since a 0 cannot be followed by a digit. "1e400" stops at its last digit, offset 4.
    const std::vector<BadText> cases = {
        // numbers
        {"-", 1},
        {"1.", 2},
        {".5", 0},
        {"+1", 0},
        {"-01", 2},
        {"1e", 2},
        {"1e+", 3},
        {"1.e5", 2},
        {"[-Infinity]", 2},
        {"NaN", 0},
        // beyond the double's range: the number's last digit
        {"1e400", 4},
        {"-1e400", 5},
        {"[1.5e999]", 7},
        // tokens out of place: their last byte
        {"[1 2]", 3},
        {"[1 true]", 6},
        {"[1 tru]", 6},
        {R"({"a":1 "b":2})", 9},
        {R"({"a"})", 4},
        // escapes: the offending byte; a surrogate that breaks the pairing rule, its last hex digit
        {R"("\x41")", 2},
        {R"("\u00g1")", 5},
        {R"("\ud83d")", 7},
        {R"("\ud83dx")", 7},
        {R"("\ud83d\u0041")", 12},
        {R"("\ude00")", 6},
        {R"("\u12)", 5},
        // bytes a text may not hold as they are
        {"\"a\nb\"", 2},
        {"\"a\x1f\"", 2},
        {"\"\xc3x\"", 2},
        {"\"\xed\xa0\x80\"", 2},
        {"\"\xc0\x80\"", 1},
        {"\"\xf4\x90\x80\x80\"", 2},
        {"\"\xff\"", 1},
        {"\"\xe2\x82", 3},
        // a byte order mark is skipped only whole
        {"\xef\xbb{}", 2},
        {"\xef{}", 1},
        {"\xef\xbb\xbf", 3},
        // a NUL byte where the reader meets it, even right after a number
        {"tr\0e"s, 2},
        {"-\0"s, 1},
        {"[1\0]"s, 2},
        {"{\"a\"\0:1}"s, 4},
        // what JSON does not have
        {"/*c*/1", 0},
        {"\f[]", 0},
        {"'a'", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        try {
            parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const ParseError& e) {
            EXPECT_EQ(e.position(), c.position) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("JSON inválido: ", 0), 0u);
        }
    }
}

TEST(JsonParse, NumbersAndTextsReadAtTheirExactValue) {
    struct Caso {
        std::string text;
        Type type;
        int64_t integer;  // for Integer
        double number;    // for Number, compared bit for bit (the sign of zero too)
    };
    // nan fills the number field of Integer cases, where it is not compared.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Boundaries: the int64 limits stay Integer, and one past them becomes a double. -0 is Integer
    // 0, while -0.0 and an underflowing negative keep the minus sign. 2e-324 is under half the
    // smallest subnormal, 4.9e-324, and rounds to zero.
    const Caso casos[] = {
        {"-0", Type::Integer, 0, nan},
        {"9223372036854775807", Type::Integer, INT64_MAX, nan},
        {"-9223372036854775808", Type::Integer, INT64_MIN, nan},
        {"9223372036854775808", Type::Number, 0, 9223372036854775808.0},
        {"18446744073709551616", Type::Number, 0, 18446744073709551616.0},
        {"-9223372036854775809", Type::Number, 0, -9223372036854775808.0},
        {"1E5", Type::Number, 0, 1e5},
        {"0.1", Type::Number, 0, 0.1},
        {"-0.0", Type::Number, 0, -0.0},
        {"1e-400", Type::Number, 0, 0.0},
        {"-1e-400", Type::Number, 0, -0.0},
        {"4.9e-324", Type::Number, 0, 4.9406564584124654e-324},
        {"2e-324", Type::Number, 0, 0.0},
        {"1.7976931348623157e308", Type::Number, 0, 1.7976931348623157e308},
        // halfway between 1 and the next double: to even; a digit past halfway: up
        {"1.00000000000000011102230246251565404236316680908203125", Type::Number, 0, 1.0},
        {"1.00000000000000011102230246251565404236316680908203126", Type::Number, 0, 1.0000000000000002},
        {"123456789012345678901234567890", Type::Number, 0, 1.2345678901234568e+29},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.text);
        const Value v = parse(c.text);
        ASSERT_EQ(v.type(), c.type);
        if (c.type == Type::Integer) {
            EXPECT_EQ(v.asInteger(), c.integer);
        } else {
            EXPECT_EQ(v.asNumber(), c.number);
            // signbit tells -0.0 from 0.0, which == cannot.
            EXPECT_EQ(std::signbit(v.asNumber()), std::signbit(c.number));
        }
    }
    // A whole byte order mark is skipped; surrogate pairs and U+0000 decode to their UTF-8.
    EXPECT_EQ(parse("\xef\xbb\xbf {\"a\":1}").toJson(), R"({"a":1})");
    EXPECT_EQ(parse(R"("\ud83d\ude00\u0000\u00E7")").asString(),
              std::string("\xf0\x9f\x98\x80\0\xc3\xa7", 7));
    // Valid multi-byte UTF-8 passes through unchanged.
    EXPECT_EQ(parse("\"\xf4\x8f\xbf\xbf\xed\x9f\xbf\xe0\xa0\x80\"").asString(),
              "\xf4\x8f\xbf\xbf\xed\x9f\xbf\xe0\xa0\x80");
}

TEST(JsonParse, ParseObjectAndParseArrayRejectTheOtherKind) {
    // Surrounding white space is allowed. A document of the other kind, or a scalar, is a
    // ParseError, not a conversion error.
    EXPECT_EQ(parseObject(R"( {"a":1} )").toJson(), R"({"a":1})");
    EXPECT_EQ(parseArray(" [1,{}] ").toJson(), "[1,{}]");
    for (const char* text : {"[1]", "[]", "1", "\"x\"", "null", "true"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseObject(text), ParseError);
    }
    for (const char* text : {"{}", R"({"a":[1]})", "1", "null"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseArray(text), ParseError);
    }
    EXPECT_THROW(parseObject("{"), ParseError);
}

TEST(JsonParse, ScalarDocuments) {
    // A document may be a scalar.
    EXPECT_EQ(parse(" 12 ").asInteger(), 12);
    EXPECT_EQ(parse("\"x\"").asString(), "x");
    EXPECT_TRUE(parse("true").asBoolean());
    EXPECT_TRUE(parse("null").isNull());
}

// ---------------------------------------------------------------------------------------------
// Copies, moves and equality

TEST(JsonValue, CopyIsDeep) {
    Object a = parseObject(R"({"cliente":{"nome":"Ana"},"itens":[{"q":1}]})");
    // Copying an Object copies every nested container, so changes through b leave a untouched.
    Object b = a;
    b["cliente"].asObject().set("nome", "Bia");
    b["itens"].asArray()[0].asObject().set("q", 2);
    b["itens"].asArray().add("novo");
    EXPECT_EQ(a.toJson(), R"({"cliente":{"nome":"Ana"},"itens":[{"q":1}]})");
    EXPECT_EQ(b.toJson(), R"({"cliente":{"nome":"Bia"},"itens":[{"q":2},"novo"]})");

    Value v = parse(R"([{"x":[1]}])");
    Value w;
    // Copy assignment of a Value is deep too.
    w = v;
    w.asArray()[0].asObject()["x"].asArray().add(2);
    EXPECT_EQ(v.toJson(), R"([{"x":[1]}])");
    EXPECT_EQ(w.toJson(), R"([{"x":[1,2]}])");

    // An implicit container keeps its rule in the copy.
    Object c;
    c.obj("vazio");
    // An implicit empty object stays implicit in the copy, so it is written as null.
    Object d = c;
    EXPECT_EQ(d.toJson(), R"({"vazio":null})");
}

TEST(JsonValue, AssigningAPartOfItselfKeepsThePart) {
    const std::string inner =
        R"({"nome":"um texto comprido o bastante para ficar fora do objeto","n":[1,2,3]})";
    Value moved = parse(R"({"resultado":)" + inner + "}");
    // Assigning a member of a value to that value, by move or by copy, must keep the member's
    // content while the old value holding it is replaced.
    moved = std::move(moved.asObject()["resultado"]);
    EXPECT_EQ(moved.toJson(), inner);

    Value copied = parse(R"({"resultado":)" + inner + "}");
    copied = copied.asObject()["resultado"];
    EXPECT_EQ(copied.toJson(), inner);

    Value arr = parse("[[\"um texto comprido o bastante para ficar fora do objeto\"]]");
    arr = std::move(arr.asArray()[0]);
    EXPECT_EQ(arr.toJson(), "[\"um texto comprido o bastante para ficar fora do objeto\"]");
}

TEST(JsonValue, Equality) {
    // Equality compares structure and order, with names compared exactly. An Integer equals a
    // Number of the same value, while text, boolean and number never equal each other, and null is
    // not empty text.
    EXPECT_EQ(parse(R"({"a":[1,"x",null],"b":{"c":true}})"),
              parse(R"({ "a" : [1,"x",null], "b" : {"c":true} })"));
    EXPECT_FALSE(parse(R"({"a":1,"b":2})") == parse(R"({"b":2,"a":1})"));  // order matters
    EXPECT_FALSE(parse(R"({"a":1})") == parse(R"({"A":1})"));              // names compare exactly
    EXPECT_FALSE(parse(R"({"a":{"b":1}})") == parse(R"({"a":{"b":2}})"));
    EXPECT_FALSE(parse("[1,2]") == parse("[1,2,3]"));
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_FALSE(Value(1) == Value(1.5));
    EXPECT_FALSE(Value("1") == Value(1));
    EXPECT_FALSE(Value(true) == Value(1));
    EXPECT_FALSE(Value() == Value(""));
    // Integers near the int64 maximum compare exactly. As doubles, max and max - 1 would round to
    // the same value.
    EXPECT_EQ(Value(std::numeric_limits<int64_t>::max()), Value(std::numeric_limits<int64_t>::max()));
    EXPECT_FALSE(Value(std::numeric_limits<int64_t>::max()) ==
                 Value(std::numeric_limits<int64_t>::max() - 1));

    // Equal as written: an implicit, still empty object equals null.
    Value implicit;
    // An implicit empty object equals null, as both are written null, but it does not equal an
    // explicit {}.
    implicit.asObject();
    EXPECT_EQ(implicit, Value());
    EXPECT_FALSE(implicit == Value(Object()));
}

}  // namespace
}  // namespace pdv::platform::json
