/*
 * Checks that Json::write gives the shortest text for each number, writes integers without a
 * fraction, and fails when any non-finite number appears anywhere in the value. It also checks
 * that Json::parse accepts exactly one complete value and that isInteger is true only for numbers
 * written without a fraction.
 */
#include "platform/foundation/Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

TEST(Json, WritesNumbersInShortestFormAndKeepsIntegersApart)
{
    EXPECT_EQ(Json::write(QJsonValue(754.5)), QByteArray("754.5"));
    EXPECT_EQ(Json::write(QJsonValue(0.1)), QByteArray("0.1"));
    // A qint64 comes out as a plain 42, with no fraction or exponent.
    EXPECT_EQ(Json::write(QJsonValue(qint64(42))), QByteArray("42"));
    EXPECT_EQ(Json::write(QJsonArray{}), QByteArray("[]"));
    EXPECT_EQ(Json::write(QJsonObject{{QStringLiteral("a"), QStringLiteral("x\"y")}}), QByteArray(R"({"a":"x\"y"})"));
}

TEST(Json, RefusesNonFiniteNumbersAnywhere)
{
    EXPECT_FALSE(Json::write(QJsonValue(std::nan(""))));
    // Infinity nested in an object inside an array is caught too, so the check walks the whole
    // value.
    EXPECT_FALSE(Json::write(QJsonArray{1, QJsonObject{{QStringLiteral("d"), INFINITY}}}));
}

TEST(Json, ParsesAnySingleValueAndTellsIntegersFromFractions)
{
    struct Case {
        const char* text;
        bool ok;
        bool integer;
    };
    const Case cases[] = {
        {"754.5", true, false}, {"3", true, true}, {"3.5", true, false}, {"-1", true, true},
        {"[1]", true, false},   {"", false, false}, {"1,2", false, false}, {"1]", false, false},
        {"[1", false, false},   {"nul", false, false},
    };
    for (const Case& c : cases) {
        const auto value = Json::parse(QByteArray(c.text));
        EXPECT_EQ(value.has_value(), c.ok) << c.text;
        if (value) {
            EXPECT_EQ(Json::isInteger(*value), c.integer) << c.text;
        }
    }
}
