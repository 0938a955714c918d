// JSON reading and writing: the error table, nesting limits, escapes, layout
// and round trips.

#include "gdata/json/JSJSON.h"

#include "PrintQt.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace tessaly;

// Each case gets a fresh parser so no earlier trace carries over, and only the first entry of
// errorTrace, the innermost error, is checked by its code, text and domain.
TEST(JSJsonParser, ReportsEachErrorWithItsCodeAndText) {
  struct Case {
    const char* in;
    int code;          // code of the first (innermost) error
    const char* text;  // its text
  };
  // Some texts are not the obvious ones: an unclosed string such as "[\"abc" is reported as the
  // control character 0x0 rather than as end of input, and "5" parses as a value but is refused
  // here because objectWithString wants an array or object at the top.
  const Case cases[] = {
      {"[1,2,]", ETRAILCOMMA, "Trailing comma disallowed in array"},
      {"{\"a\":1,}", ETRAILCOMMA, "Trailing comma disallowed in object"},
      {"[01]", EPARSENUM, "Leading 0 disallowed in number"},
      {"[-]", EPARSENUM, "No digits after initial minus"},
      {"[1.]", EPARSENUM, "No digits after decimal point"},
      {"[1e]", EPARSENUM, "No digits after exponent"},
      {"[+1]", EPARSENUM, "Leading + disallowed in number"},
      {"[1e999]", EPARSENUM, "Failed creating decimal instance"},
      {"[\"abc", ECTRL, "Unescaped control character '0x0'"},
      {"[\"a\tb\"]", ECTRL, "Unescaped control character '0x9'"},
      {"[\"\\x\"]", EESCAPE, "Illegal escape sequence '0x78'"},
      {"[\"\\u12g4\"]", EUNICODE, "Missing hex digit in quad"},
      {"[\"\\ud800\"]", EUNICODE, "Missing low character in surrogate pair"},
      {"[\"\\ud800\\u0041\"]", EUNICODE, "Invalid low surrogate char"},
      {"[\"\\udc00\"]", EUNICODE, "Invalid high character in surrogate pair"},
      {"[tru]", EPARSE, "Expected 'true'"},
      {"[fals]", EPARSE, "Expected 'false'"},
      {"[nul]", EPARSE, "Expected 'null'"},
      {"[#]", EPARSE, "Unrecognised leading character"},
      {"{1:2}", EPARSE, "Object key string expected"},
      {"{\"a\" 1}", EPARSE, "Expected ':' separating key and value"},
      {"[1 2]", EPARSE, "Expected ',' or ']' while parsing array"},
      {"[1", EEOF, "End of input while parsing array"},
      {"{\"a\":1", EEOF, "End of input while parsing object"},
      {"[\"\\", EEOF, "Unexpected EOF while parsing string"},
      {"", EEOF, "Unexpected end of string"},
      {"[] x", ETRAILGARBAGE, "Garbage after JSON"},
      {"5", EFRAGMENT, "Valid fragment, but not JSON"},
  };
  for (const Case& c : cases) {
    JSJsonParser parser;
    EXPECT_FALSE(parser.objectWithString(QString::fromUtf8(c.in)).isValid()) << c.in;
    // The trace is copied once, so every check below looks at the same list of errors.
    const auto trace = parser.errorTrace();
    // ASSERT ends this test on an empty trace, because calling first() on an empty Qt list is
    // undefined.
    ASSERT_FALSE(trace.isEmpty()) << c.in;
    EXPECT_EQ(trace.first()->code(), c.code) << c.in;
    EXPECT_EQ(trace.first()->localizedDescription(), c.text) << c.in;
    EXPECT_EQ(trace.first()->domain(), "org.morvilean.JSON.ErrorDomain") << c.in;
  }
  // Outer context is added after the inner error, and the last error chains back.
  JSJSON json;
  // JSJSON hands the caller its outermost error through this pointer, while the parser keeps every
  // error in its trace.
  ErrorPtr error;
  // Traced: '#' gives an EPARSE, the array wraps it as "Expected value while parsing array", and
  // the object adds the key, so the chain is three errors deep.
  EXPECT_FALSE(json.objectWithString("{\"k\":[1,#]}", &error).isValid());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->localizedDescription(), "Object value expected for key: k");
  ASSERT_TRUE(error->underlyingError());
  EXPECT_EQ(error->underlyingError()->localizedDescription(), "Expected value while parsing array");
  ASSERT_TRUE(error->underlyingError()->underlyingError());
  EXPECT_EQ(error->underlyingError()->underlyingError()->code(), EPARSE);
  EXPECT_EQ(json.errorTrace().size(), 3);

  // A null QString is refused as EINPUT before any parsing starts.
  EXPECT_FALSE(JSJsonParser().fragmentWithString(QString()).isValid());
  JSJsonParser nilParser;
  nilParser.fragmentWithString(QString());
  EXPECT_EQ(nilParser.errorTrace().first()->code(), EINPUT);
}

// JSONValue only accepts an array or object at the top, while JSONFragmentValue also accepts a
// bare scalar such as 5.
TEST(JSJsonParser, ReadsValuesNestingAndRefusesBrokenUTF8) {
  EXPECT_EQ(JSONValue("{}").toMap(), QVariantMap());
  EXPECT_EQ(JSONValue("[]").toList(), QVariantList());
  EXPECT_FALSE(JSONValue("5").isValid());
  EXPECT_EQ(JSONFragmentValue("5").toLongLong(), 5);

  // One text covers every short escape and a surrogate pair, kept as two UTF-16 units. Its numbers
  // include -0, an exponent and a value past the signed 64-bit range. A key is repeated.
  const QVariant v = JSONValue(
      " {\"s\":\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\\u00e9\\uD83D\\uDE00\", \"n\":[-0, 1.5, -2e3, 12345678901234567890],"
      " \"t\":true, \"f\":false, \"z\":null, \"dup\":1, \"dup\":2} ");
  const QVariantMap m = v.toMap();
  EXPECT_EQ(m["s"].toString(), QString("a\"b\\c/d\b\f\n\r\t") + QChar(0xE9) + QChar(0xD83D) + QChar(0xDE00));
  const QVariantList n = m["n"].toList();
  // -0 comes back as the integer 0.
  EXPECT_EQ(n[0].toLongLong(), 0);
  EXPECT_EQ(n[1].toDouble(), 1.5);
  EXPECT_EQ(n[2].toDouble(), -2000);
  // 12345678901234567890 exceeds 9223372036854775807, the largest qlonglong, so it is compared as
  // a double with a tolerance.
  EXPECT_DOUBLE_EQ(n[3].toDouble(), 12345678901234567890.0);
  EXPECT_EQ(m["t"].typeId(), QMetaType::Bool);
  EXPECT_TRUE(m["t"].toBool());
  // JSON null becomes a QVariant holding nullptr, not an invalid QVariant.
  EXPECT_EQ(m["z"].typeId(), QMetaType::Nullptr);
  // When a key is repeated, the later value replaces the earlier one.
  EXPECT_EQ(m["dup"].toLongLong(), 2);

  // Decimal points do not depend on the user's locale.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The string setlocale returns can be overwritten by the next setlocale call, so it is copied
  // before the locale is changed.
  const std::string saved = old ? old : "C";
  // The whole check is skipped when this comma-decimal locale is not installed, since setlocale
  // then returns null.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    EXPECT_EQ(JSONFragmentValue("1.5").toDouble(), 1.5);
    EXPECT_EQ(JSONFragment(1.5), "1.5");
  }
  // The saved locale is put back so that later tests parse and print with the original LC_NUMERIC.
  std::setlocale(LC_NUMERIC, saved.c_str());

  // The depth limit lies between these two texts: 512 nested arrays are read and 513 are refused.
  QString nested512 = QString(512, '[') + QString(512, ']');
  QString nested513 = QString(513, '[') + QString(513, ']');
  JSJsonParser parser;
  EXPECT_TRUE(parser.objectWithString(nested512).isValid());
  EXPECT_FALSE(parser.objectWithString(nested513).isValid());
  EXPECT_EQ(parser.errorTrace().first()->localizedDescription(), "Nested too deep");
  // "No limit" still stops far short of exhausting the stack.
  parser.setMaxDepth(0);
  EXPECT_TRUE(parser.objectWithString(nested513).isValid());
  EXPECT_FALSE(parser.objectWithString(QString(100000, '[')).isValid());
  EXPECT_EQ(parser.errorTrace().first()->code(), EDEPTH);

  // Past the size limit a text is refused before it is read.
  QByteArray huge(JSJsonBase::kMaxTextBytes + 1, ' ');
  huge[0] = '[';
  huge[huge.size() - 1] = ']';
  EXPECT_FALSE(parser.objectWithData(huge).isValid());
  EXPECT_EQ(parser.errorTrace().first()->code(), EINPUT);
  // After the chop the text is exactly kMaxTextBytes long and ends in ']' again, so the size limit
  // includes its own value.
  huge.chop(1);
  huge[huge.size() - 1] = ']';
  EXPECT_TRUE(parser.objectWithData(huge).isValid());

  // A refusal for a limit is the error a caller is handed, not a syntax
  // error about the array around it.
  JSJSON front;
  ErrorPtr error;
  EXPECT_FALSE(front.objectWithString(nested513, &error).isValid());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), EDEPTH);
  EXPECT_EQ(error->localizedDescription(), "Nested too deep");
  // The limit refusal above did not change the front end's depth setting.
  EXPECT_EQ(front.maxDepth(), JSJsonBase::kDefaultMaxDepth);

  // Values may take a small multiple of the text: a text of nothing but
  // tiny values is refused, one of the same size with real content is read.
  struct Case {
    const char* name;
    QByteArray json;
    bool accepted;
  };
  // Builds "[item,item,...]" with count items; for example, list("0", 3) gives "[0,0,0]".
  auto list = [](const QByteArray& item, int count) {
    QByteArray json = "[" + item;
    for (int i = 1; i < count; ++i) json += "," + item;
    return json + "]";
  };
  // Sizes: the 200000 empty arrays take 3 bytes each, about 600 KB, and are refused. The 8000
  // records take 42 bytes each, about 336 KB, and are read, because the limit depends on values
  // per byte and not on text size.
  const Case cases[] = {
      {"empty arrays", list("[]", 200000), false},
      {"zeros", list("0", 100000), false},
      {"empty objects with a key", list("{\"\":0}", 40000), false},
      {"short strings", list("\"a\"", 80000), false},
      {"records", list("{\"name\":\"Someone Else\",\"id\":\"1234567890\"}", 8000), true},
  };
  for (const Case& c : cases) {
    const QVariant v = front.objectWithData(c.json, false, &error);
    EXPECT_EQ(v.isValid(), c.accepted) << c.name << " (" << c.json.size() << " bytes)";
    if (!c.accepted) {
      ASSERT_TRUE(error) << c.name;
      EXPECT_EQ(error->code(), EINPUT) << c.name;
      // A refused case must fail with the values limit and not with some other input error.
      EXPECT_TRUE(error->localizedDescription().contains("too many values")) << c.name;
    }
  }

  JSJsonParser bytes;
  // The bytes 0xff and 0xfe never occur in UTF-8, so the text is refused with EUNICODE before it
  // reaches the JSON syntax.
  EXPECT_FALSE(bytes.objectWithData(QByteArray("[\"a\xff\xfe\"]")).isValid());
  EXPECT_EQ(bytes.errorTrace().first()->code(), EUNICODE);
  // A lead byte with no continuation byte is refused too, while the complete pair on the next line
  // decodes to U+00E9.
  EXPECT_FALSE(bytes.objectWithData(QByteArray("[\"\xc3\"]")).isValid());
  EXPECT_EQ(bytes.objectWithData(QByteArray("[\"\xc3\xa9\"]")).toList().first().toString(), QString(QChar(0xE9)));
}

TEST(JSJsonWriter, EscapesLayoutAndErrors) {
  EXPECT_EQ(JSONFragment(QString("\t") + QChar(1)), "\"\\t\\u0001\"");
  // '/' and non-ASCII letters are written as they are, while DEL and U+2028 are escaped.
  EXPECT_EQ(JSONFragment(QString("/é\"\\") + QChar(0x7F) + QChar(0x2028)), QString("\"/é\\\"\\\\\\u007f\\u2028\""));
  // A lone surrogate has no UTF-8 form: it is written as an escape, not lost.
  EXPECT_EQ(JSONFragment(QString(QChar(0xD800))), "\"\\ud800\"");
  // Keys are escaped as well.
  EXPECT_EQ(JSONRepresentation(QVariantMap{{QString("a\nb"), 1}}), "{\"a\\nb\":1}");

  JSJSON json;
  json.setHumanReadable(true);
  // Human-readable layout indents by two spaces, puts " : " between key and value and puts each
  // element on its own line.
  EXPECT_EQ(json.stringWithObject(QVariantMap{{"a", QVariantList{1, 2}}}), "{\n  \"a\" : [\n    1,\n    2\n  ]\n}");
  // An empty map stays on one line even in human-readable mode.
  EXPECT_EQ(json.stringWithObject(QVariantMap{}), "{}");

  EXPECT_EQ(JSONFragment(QVariant::fromValue(nullptr)), "null");
  EXPECT_EQ(JSONFragment(true), "true");
  EXPECT_EQ(JSONFragment(qlonglong(-42)), "-42");
  EXPECT_EQ(JSONFragment(0.1), "0.1");
  // A bare string is not a JSON text, so the result is a null QString, and the strict case below
  // reports EFRAGMENT.
  EXPECT_TRUE(JSONRepresentation(QString("x")).isNull());

  ErrorPtr error;
  JSJSON strict;
  EXPECT_TRUE(strict.stringWithObject(QString("x"), &error).isNull());
  EXPECT_EQ(error->code(), EFRAGMENT);
  EXPECT_EQ(error->localizedDescription(), "Not valid type for JSON");
  // The byte array fails with EUNSUPPORTED, and that error is wrapped in one that names the key.
  EXPECT_TRUE(strict.stringWithObject(QVariantMap{{"k", QByteArray("raw")}}, &error).isNull());
  EXPECT_EQ(error->localizedDescription(), "Unsupported value for key k in object");
  EXPECT_EQ(error->underlyingError()->code(), EUNSUPPORTED);
  EXPECT_TRUE(strict.stringWithObject(QVariantList{qQNaN()}, &error).isNull());
  EXPECT_EQ(error->code(), EUNSUPPORTED);

  // The writer serialises whatever proxyForJson returns in place of the proxy object.
  struct Privacy : JSProxyForJson {
    QVariant proxyForJson() const override { return QVariantMap{{"value", "EVERYONE"}}; }
  };
  EXPECT_EQ(JSONRepresentation(QVariant::fromValue<JSProxyForJsonPtr>(std::make_shared<Privacy>())),
            "{\"value\":\"EVERYONE\"}");
}

TEST(JSJSON, RoundTrips) {
  const char* texts[] = {
      "{\"a\":[1,2.5,\"x\",true,false,null,{}],\"b\":{\"c\":\"\\u0001\\n\\\"\"},\"e\":[]}",
      "[[[[]]],\"\\ud83d\\ude00\",-0.001,1e+21]",
  };
  JSJSON json;
  // With sorted keys the written order does not depend on map iteration order.
  json.setSortKeys(true);
  for (const char* t : texts) {
    const QVariant v = json.objectWithString(t);
    ASSERT_TRUE(v.isValid()) << t;
    const QString written = json.stringWithObject(v);
    // The parsed variants are compared rather than the texts, because escapes and number forms
    // such as 1e+21 may be written differently.
    EXPECT_EQ(json.objectWithString(written), v) << t;
  }
}
