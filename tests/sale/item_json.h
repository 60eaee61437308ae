// Sale items written as JSON text in the tests, and the check that an item holds the members a
// case expects.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/json/json.h"

namespace pdv::test {

// Every member of `esperado` (JSON text of an object) as the item holds it: numbers compared as
// doubles, texts as texts, Booleans as Booleans; null means the item lacks the member or holds
// null.
inline void expectMembers(const platform::json::Object& item, std::string_view esperado) {
    namespace json = platform::json;
    const json::Object membros = json::parseObject(esperado);
    for (const auto& [nome, valor] : membros) {
        SCOPED_TRACE("membro " + nome);
        const json::Value& atual = item[nome];
        switch (valor.type()) {
            case json::Type::Null:
                EXPECT_TRUE(atual.isNull()) << atual.toJson();
                break;
            case json::Type::Boolean:
                ASSERT_FALSE(atual.isNull());
                EXPECT_EQ(atual.asBoolean(), valor.asBoolean());
                break;
            case json::Type::Integer:
            case json::Type::Number:
                ASSERT_FALSE(atual.isNull());
                EXPECT_DOUBLE_EQ(atual.asNumber(), valor.asNumber());
                break;
            default:
                EXPECT_TRUE(atual.isString()) << atual.toJson();
                EXPECT_EQ(atual.asString(), valor.asString());
                break;
        }
    }
}

}  // namespace pdv::test
