/*
 * Checks DecodeForm against two tables: well-formed bodies with the fields expected in body order,
 * and malformed bodies that must fail with a non-empty message. It then checks Form::Find by exact
 * name. FieldsOf flattens a Form into name-value pairs, so a whole result compares with one
 * EXPECT_EQ.
 */
#include "service/http/form_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace lumerin {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

Fields FieldsOf(const Form& form) {
  Fields fields;
  for (const FormField& field : form.fields()) fields.emplace_back(field.name, field.value);
  return fields;
}

TEST(FormDecoder, DecodesWellFormedBodies) {
  struct Case {
    const char* name;
    std::string body;
    Fields expected;
  };
  const std::vector<Case> cases = {
      {"client create body",
       "url=http://txt1?0A1B&alias=&access_type=web",
       {{"url", "http://txt1?0A1B"}, {"alias", ""}, {"access_type", "web"}}},
      {"client query body",
       "tinyurl=http://127.0.0.1:7312/Ab3dE&access_type=web",
       {{"tinyurl", "http://127.0.0.1:7312/Ab3dE"}, {"access_type", "web"}}},
      {"empty body", "", {}},
      {"plus is a space", "a=x+y+", {{"a", "x y "}}},
      {"escapes in either case", "a=%41%2f%2B%7e", {{"a", "A/+~"}}},
      {"escaped percent is not decoded twice", "a=%2541", {{"a", "%41"}}},
      {"equals and query marks in a value",
       "url=http://h/?x=1&b=",
       {{"url", "http://h/?x=1"}, {"b", ""}}},
      {"every printable byte but & raw",
       "v=!\"#$'()*,-./09:;<=>?@AZ[\\]^_`az{|}~",
       {{"v", "!\"#$'()*,-./09:;<=>?@AZ[\\]^_`az{|}~"}}},
      {"escaped non-ASCII bytes pass", "a=%C3%A9", {{"a", "\xC3\xA9"}}},
      {"name characters", "A-z_0.9=1", {{"A-z_0.9", "1"}}},
  };
  for (const Case& c : cases) {
    const StatusOr<Form> form = DecodeForm(c.body);
    ASSERT_TRUE(form.ok()) << c.name << ": " << form.status().message();
    EXPECT_EQ(FieldsOf(*form), c.expected) << c.name;
  }
}

TEST(FormDecoder, RefusesMalformedBodiesWithAReason) {
  std::string tooManyFields;
  // Builds "f0=&f1=&..." with kMaxFormFields + 1 fields, one over the bound, each with an empty
  // value.
  for (std::size_t i = 0; i <= kMaxFormFields; ++i) {
    tooManyFields += (i == 0 ? "f" : "&f") + std::to_string(i) + "=";
  }
  struct Case {
    const char* name;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"percent at the end", "a=%"},
      {"percent with one digit", "a=%4"},
      {"percent with a non-hex digit", "a=%4G"},
      {"raw line feed", "a=x\ny"},
      {"raw tab", "a=x\ty"},
      {"raw space", "a=x y"},
      {"raw DEL", "a=x\x7Fy"},
      {"raw non-ASCII byte", "a=\xC3\xA9"},
      {"escaped line feed", "a=%0A"},
      {"escaped zero byte", "a=%00"},
      {"field given twice", "url=http://a&url=http://b"},
      {"field twice, second empty", "alias=x&alias="},
      {"field without equals", "url"},
      {"empty name", "=x"},
      {"name with a bad character", "u%72l=x"},
      {"name too long", std::string(kMaxFieldNameLength + 1, 'n') + "=x"},
      {"empty field in the middle", "a=1&&b=2"},
      {"empty field at the end", "a=1&"},
      {"empty field at the start", "&a=1"},
      {"ampersand alone", "&"},
      {"too many fields", tooManyFields},
  };
  for (const Case& c : cases) {
    const StatusOr<Form> form = DecodeForm(c.body);
    ASSERT_FALSE(form.ok()) << c.name;
    // Each refusal must carry a reason, since the message can be shown to the client.
    EXPECT_FALSE(form.status().message().empty()) << c.name;
  }
}

TEST(FormDecoder, FindsFieldsByExactName) {
  const StatusOr<Form> form = DecodeForm("url=http://a&alias=");
  ASSERT_TRUE(form.ok());
  EXPECT_EQ(form->Find("url"), "http://a");
  EXPECT_EQ(form->Find("alias"), "");
  // Names are compared case-sensitively, so "URL" does not find "url".
  EXPECT_EQ(form->Find("URL"), std::nullopt);
  EXPECT_EQ(form->Find("tinyurl"), std::nullopt);
}

}  // namespace
}  // namespace lumerin
