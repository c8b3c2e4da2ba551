// The SOAP layer's values, registries and remotable base.
#include "fixture.h"

#include "platform/soap/message.h"
#include "platform/soap/remotable.h"

#include <gtest/gtest.h>

namespace {

using namespace soap;

// Each input is paired with its printed form: a bare date gains midnight, a space before the time
// becomes T, and a fraction or zone offset is kept as written. A null output marks input that must
// throw, such as 29 February 2023, month 13, hour 24, an offset of +15:00, a time without seconds
// or a slash date.
TEST(SoapValues, DateTimesReadAndPrintTheSchemaForm) {
    struct Case {
        const char* in;
        const char* out; // nullptr: refused
    };
    const Case cases[] = {
        {"2024-02-29", "2024-02-29T00:00:00"},
        {"2024-03-01T13:45:09", "2024-03-01T13:45:09"},
        {"2024-03-01 13:45:09", "2024-03-01T13:45:09"},
        {"2024-03-01T13:45:09.120Z", "2024-03-01T13:45:09.120Z"},
        {"2024-03-01T13:45:09-03:00", "2024-03-01T13:45:09-03:00"},
        {"2023-02-29", nullptr},
        {"2024-13-01", nullptr},
        {"2024-03-01T24:00:00", nullptr},
        {"2024-03-01T10:00:00+15:00", nullptr},
        {"2024-03-01T10:00", nullptr},
        {"01/03/2024", nullptr},
    };
    for (const Case& c : cases) {
        // A null output selects the throw branch, and streaming the input labels any failure with
        // the case that caused it.
        if (c.out)
            EXPECT_EQ(TXSDateTime::parse(c.in).text(), c.out) << c.in;
        else
            EXPECT_THROW(TXSDateTime::parse(c.in), Error) << c.in;
    }
}

// Parsing drops leading and trailing zeros, the plus sign, and the minus sign on zero, and it adds
// a 0 before a bare point. The last case has 29 significant digits, more than a double can hold.
TEST(SoapValues, DecimalsKeepEveryDigitInCanonicalForm) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"0012.3400", "12.34"},
                          {"-0.0", "0"},
                          {"+7", "7"},
                          {".5", "0.5"},
                          {"-3.", "-3"},
                          {"12345678901234567890.000000001", "12345678901234567890.000000001"}};
    for (const Case& c : cases)
        EXPECT_EQ(TXSDecimal::parse(c.in).text(), c.out) << c.in;
    // The refused inputs are empty text, a lone point, an exponent, a comma separator, a doubled
    // sign and a trailing letter.
    for (const char* bad : {"", ".", "1e5", "1,5", "--1", "12a"})
        EXPECT_THROW(TXSDecimal::parse(bad), Error) << bad;
}

TEST(SoapValues, Base64RoundTripsEveryLengthAndRefusesStrangers) {
    // Lengths 0 to 6 cover each remainder modulo 3 twice, so inputs with no padding, one pad and
    // two pads all round-trip.
    for (std::size_t n = 0; n < 7; ++n) {
        Bytes bytes;
        for (std::size_t i = 0; i < n; ++i)
            bytes.push_back(std::uint8_t(250 + i));
        EXPECT_EQ(decodeBase64(encodeBase64(bytes)), bytes) << n;
    }
    // Two bytes leave one 6-bit group unused, hence one '=' pad.
    EXPECT_EQ(encodeBase64(Bytes{'M', 'a'}), "TWE=");
    // Line breaks inside the text are skipped while decoding.
    EXPECT_EQ(decodeBase64("TW\r\nE="), (Bytes{'M', 'a'}));
    EXPECT_THROW(decodeBase64("TW*="), Error);
    // The second case has data after the padding.
    EXPECT_THROW(decodeBase64("TQ==TQ"), Error);
}

TEST(SoapRegistry, InterfacesTypesAndItemNamesAreFoundByUnit) {
    soaptest::RegisterFixture();
    const InterfaceInfo* rpc = InvRegistry().find("IRpcTest");
    ASSERT_NE(rpc, nullptr);
    EXPECT_EQ(rpc->actionFor("Find"), "urn:soap-test:rpc#Find");
    // An interface with no action registered for Put yields an empty result.
    EXPECT_FALSE(InvRegistry().find("IDocTest")->actionFor("Put"));
    // Registering a name twice, or naming an unknown method or parameter, throws Error.
    EXPECT_THROW(InvRegistry().registerInterface(soaptest::Unit, "IRpcTest", "x", "", {}), Error);
    EXPECT_THROW(InvRegistry().registerMethodInfo("IRpcTest", "Nothing", 0, "r"), Error);
    EXPECT_THROW(InvRegistry().registerParamInfo("IRpcTest", "Find", "nothing", 0, ""), Error);

    // Item is registered with base Item2, and both print as the XML name "Item".
    const TypeInfo& element = RemClassRegistry().require(soaptest::Unit, "Item");
    EXPECT_EQ(element.xmlName, "Item");
    EXPECT_EQ(element.base, "Item2");
    EXPECT_EQ(RemClassRegistry().require(soaptest::Unit, "Item2").xmlName, "Item");
    EXPECT_EQ(RemClassRegistry().require(soaptest::Unit, "Order").property("lines")->arrayItemName, "Line");
    // Lookups are keyed by unit, so the same class name under another unit finds nothing.
    EXPECT_EQ(RemClassRegistry().find("OtherUnit", "Order"), nullptr);
    EXPECT_THROW(RemClassRegistry().registerClass(soaptest::Unit, {"Order"}, "x"), Error);
}

TEST(SoapRemotable, SettersMarkMembersForGoodAndRequiredOnesAlwaysCount) {
    soaptest::RegisterFixture();
    auto order = Remotable::create(soaptest::Unit, "Order");
    EXPECT_FALSE(order->isStored("id"));
    // Setting 0 or an empty string still marks the member as stored.
    order->set("id", 0);
    order->set("note", "");
    EXPECT_TRUE(order->isStored("id"));
    EXPECT_TRUE(order->isStored("note"));
    order->set("note", Value()); // a nil value keeps the flag
    EXPECT_TRUE(order->isStored("note"));
    EXPECT_THROW(order->set("missing", 1), Error);

    auto item = Remotable::create(soaptest::Unit, "Item2");
    // A required member counts as stored from creation, before any set.
    EXPECT_TRUE(item->isStored("code")) << "required members are always written";
    EXPECT_FALSE(item->isStored("price"));
    // The registered name State cannot be created as an instance and throws Error.
    EXPECT_THROW(Remotable::create(soaptest::Unit, "State"), Error);
}

TEST(SoapRemotable, FreeingAnInstanceFreesWhatItOwns) {
    soaptest::RegisterFixture();
    const long before = Remotable::liveInstances();
    {
        auto order = Remotable::create(soaptest::Unit, "Order");
        Value::Array lines;
        for (int i = 0; i < 3; ++i) {
            auto line = Remotable::create(soaptest::Unit, "Item");
            line->set("price", TXSDecimal::parse("1.5"));
            lines.emplace_back(std::move(line));
        }
        order->set("lines", std::move(lines));
        order->set("when", TXSDateTime::parse("2024-01-02"));
        // The count is the order plus its three lines, so before + 4. The decimal and date values
        // add nothing to it.
        EXPECT_EQ(Remotable::liveInstances(), before + 4);
    }
    EXPECT_EQ(Remotable::liveInstances(), before);
}

} // namespace
