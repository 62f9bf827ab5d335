// The outputs' JSON writer: commas and colons where JSON puts them at any depth, strings and
// keys escaped (control characters as \u00XX) and made well-formed UTF-8, numbers as the outputs
// write them.
#include "outputs/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

TEST(JsonWriter, WritesWellFormedJson) {
    using xpshost::JsonWriter;
    // Whole strings are compared, so a comma or an escape too many fails as well. In the case of
    // bad bytes, \xFF and the \xC3 cut off at the end become one U+FFFD each, while E2 82 AC is a
    // complete character and stays.
    const struct {
        const char* name;
        std::function<void(JsonWriter&)> write;
        std::string json;
    } cases[] = {
        {"values of an object and an array",
         [](JsonWriter& j) {
             j.BeginObject().Key("a").Int(-3).Key("b").BeginArray().Bool(true).Null().Number(0.125);
             j.Int(7).EndArray().Key("c").BeginObject().EndObject().EndObject();
         },
         R"({"a":-3,"b":[true,null,0.125,7],"c":{}})"},
        {"numbers to six significant digits, those not finite as null",
         [](JsonWriter& j) {
             j.BeginArray().Number(1.0 / 3).Number(123456789).Number(
                 std::numeric_limits<double>::infinity());
             // Ints asks the function for each index below 3, so 0, 1 and 2 give the nested array
             // [0,10,20].
             j.Number(std::nan("")).Ints(3, [](std::size_t i) { return 10 * i; }).EndArray();
         },
         R"([0.333333,1.23457e+08,null,null,[0,10,20]])"},
        {"strings escaped",
         [](JsonWriter& j) { j.BeginObject().Key("k\"ey").String("a\"b\\c\n\x01/").EndObject(); },
         R"({"k\"ey":"a\"b\\c\u000a\u0001/"})"},
        {"bytes that are no UTF-8 as U+FFFD, after an escape too",
         [](JsonWriter& j) { j.String("\"x\xFFy\xE2\x82\xAC\xC3"); },
         "\"\\\"x\xEF\xBF\xBDy\xE2\x82\xAC\xEF\xBF\xBD\""},
        {"nesting deeper than kept in place",
         [](JsonWriter& j) {
             // Each array is left open with a number in it, so the next one needs a comma before
             // its bracket: [0,[1,[2 and so on, 40 deep.
             for (int i = 0; i < 40; ++i) {
                 j.BeginArray().Int(i);
             }
             for (int i = 0; i < 40; ++i) {
                 j.EndArray();
             }
         },
         [] {
             std::string nested;
             for (int i = 0; i < 40; ++i) {
                 nested += (i > 0 ? ",[" : "[") + std::to_string(i);
             }
             return nested + std::string(40, ']');
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        // Writer and string are new for each case, so no nesting or comma state left by one
        // reaches the next.
        JsonWriter json(out);
        c.write(json);
        EXPECT_EQ(out, c.json);
    }
}

}  // namespace
