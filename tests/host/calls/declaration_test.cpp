// The declaration parser: names, parameters with modifiers and defaults,
// array types, results, and clear errors for what it cannot read.
#include <host/Declaration.h>

#include <gtest/gtest.h>

namespace {

using host::Declaration;
using host::DefaultValue;
using host::ParseDeclaration;

// Feeds declaration texts to ParseDeclaration and checks the parsed form, or the message when the
// text cannot be read. A successful parse gives a name, parameters with modifiers and defaults,
// and an optional result. From these come a canonical signature, two parameter counts and the
// comparison made by SameSignature. A failed parse gives an empty result and fills the string
// passed as the second argument. The tables pair each text with its expected outcome, and no host
// or plugin is needed.
struct SignatureCase {
  const char* text;
  const char* signature;  // canonical form
  // Parameters a caller must list: those with a default are left out, and so is the Assigns one,
  // which makes Value(key, Assigns _value) count 1.
  std::size_t required;
  // Parameters a caller may list, defaults included but again without Assigns. DrawPicture has
  // nine, four of them with defaults, so it gives 5 required and 9 listed.
  std::size_t listed;
};

TEST(DeclarationTest, ReadsEveryFormTheHostLanguageUses) {
  // The canonical form drops parameter names, defaults and byval, adds empty parentheses where
  // none were written, and settles spacing and the case of keywords. Member and type names keep
  // their spelling, so "picture" stays lower case.
  const SignatureCase cases[] = {
      {"cancelIncrementalLoad", "cancelIncrementalLoad()", 0, 0},
      {"CopyMask as picture", "CopyMask() as picture", 0, 0},
      {"name() as string", "name() as string", 0, 0},
      {"readableTypes() as string()", "readableTypes() as string()", 0, 0},
      {"imageWithData(data as memoryblock) as NSImageQRX", "imageWithData(memoryblock) as NSImageQRX", 1, 1},
      {"LenB( s as string ) as integer", "LenB(string) as integer", 1, 1},
      {"TIFFRepresentationUsingCompression(comp as integer, factor as double) as memoryblock",
       "TIFFRepresentationUsingCompression(integer, double) as memoryblock", 2, 2},
      {"Value(key As Variant, Assigns _value As Variant)", "Value(Variant, Assigns Variant)", 1, 1},
      {"DrawPicture(Image as Picture, x as Integer, y as Integer, w as Integer, h as Integer, sx as Integer "
       "= 0, "
       "sy as Integer = 0, sw as Integer = -10000, sh as Integer = -10000)",
       "DrawPicture(Picture, Integer, Integer, Integer, Integer, Integer, Integer, Integer, Integer)", 5, 9},
      {"sumArray(values() as Int32) as Int64", "sumArray(Int32()) as Int64", 1, 1},
      {"swap(ByRef a as Integer, byval b as Integer)", "swap(ByRef Integer, Integer)", 2, 2},
      {"NAME ( x AS Xojo.Core.Text )  AS  Boolean", "NAME(Xojo.Core.Text) as Boolean", 1, 1},
  };
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    auto d = ParseDeclaration(c.text, &why);
    // This must be an ASSERT: the lines below dereference d, which is empty after a failed parse.
    ASSERT_TRUE(d) << why;
    EXPECT_EQ(d->signature(), c.signature);
    EXPECT_EQ(d->requiredCount(), c.required);
    EXPECT_EQ(d->listedCount(), c.listed);
  }
}

TEST(DeclarationTest, KeepsParameterNamesModifiersAndDefaults) {
  auto d = ParseDeclaration(
      "f(a as Integer = -10000, s as String = \"say \"\"hi\"\"\", d as Double = 1.5e2, o as NSColorQRX = "
      "nil, "
      "b as Boolean = TRUE, h as Integer = &hFF)");
  ASSERT_TRUE(d);
  ASSERT_EQ(d->params.size(), 6u);
  EXPECT_EQ(d->params[0].name, "a");
  EXPECT_EQ(d->params[0].defaultValue->kind, DefaultValue::Kind::Integer);
  // The minus sign belongs to the literal, so the default is a single Integer.
  EXPECT_EQ(d->params[0].defaultValue->integer, -10000);
  // Inside a string literal a doubled quote stands for one quote character.
  EXPECT_EQ(d->params[1].defaultValue->string, "say \"hi\"");
  EXPECT_EQ(d->params[2].defaultValue->kind, DefaultValue::Kind::Real);
  EXPECT_DOUBLE_EQ(d->params[2].defaultValue->real, 150.0);
  EXPECT_EQ(d->params[3].defaultValue->kind, DefaultValue::Kind::Nil);
  EXPECT_TRUE(d->params[4].defaultValue->boolean);
  // &h starts a hexadecimal literal: FF is 255.
  EXPECT_EQ(d->params[5].defaultValue->integer, 255);
  // All six parameters have defaults, so a call may omit every one of them.
  EXPECT_EQ(d->requiredCount(), 0u);
  // Nothing follows the closing parenthesis, so there is no result type, which differs from a
  // result that is nil.
  EXPECT_FALSE(d->result);

  auto assigns = ParseDeclaration("Value(key As Variant, Assigns _value As Variant)");
  ASSERT_TRUE(assigns);
  EXPECT_TRUE(assigns->hasAssigns());
  EXPECT_EQ(assigns->params[1].name, "_value");
}

TEST(DeclarationTest, SignaturesMatchIgnoringCaseAndParameterNames) {
  auto a = ParseDeclaration("Value(key As Variant, Assigns _value As Variant)");
  auto b = ParseDeclaration("value(k as variant, assigns v as VARIANT)");
  auto c = ParseDeclaration("Value(key As Variant, v As Variant)");  // not Assigns
  auto d = ParseDeclaration("Value(key As Variant) As Variant");
  ASSERT_TRUE(a && b && c && d);
  EXPECT_TRUE(SameSignature(*a, *b));
  EXPECT_FALSE(SameSignature(*a, *c));
  // The result type is part of the signature, as is the Assigns modifier above: the reading and
  // the assigning form of Value are different members.
  EXPECT_FALSE(SameSignature(*a, *d));
  // The empty parentheses after a type mark an array, so String and String() do not match.
  EXPECT_FALSE(SameSignature(*ParseDeclaration("f as string"), *ParseDeclaration("f as string()")));
}

TEST(DeclarationTest, NamesWhatItCannotRead) {
  struct Bad {
    const char* text;
    const char* message;
  };
  // Each text breaks at one place, and the message names what was expected there, with the
  // parameter's name where one is known. The string opened in the sixth text never closes, so it
  // does not count as a default value.
  const Bad cases[] = {
      {"", "expected the member's name at column 1"},
      {"f(x)", "expected 'as' after the parameter 'x'"},
      {"f(x as)", "expected the type of the parameter 'x'"},
      {"f(x as Integer", "expected ',' or ')'"},
      {"f(x as Integer = )", "expected a default value for the parameter 'x'"},
      {"f(x as String = \"open)", "expected a default value"},
      {"f as", "expected the result type"},
      {"f(x as Integer) as Integer junk", "unexpected text after the declaration"},
      {"f(Assigns x as Integer, y as Integer)", "only the last parameter can be Assigns"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    EXPECT_FALSE(ParseDeclaration(c.text, &why));
    EXPECT_NE(why.find(c.message), std::string::npos) << why;
  }
}

}  // namespace
