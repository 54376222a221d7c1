// The reader's budget of elements and attributes: a document past it is refused whole, and the
// refusal costs no more than the budget's worth of memory.
#include "engine/core/log.h"
#include "engine/core/xml.h"

#include "tests/engine/core/filelayer_fixture.h"
#include "tests/engine/core/heapbound.h"
#include "tests/fixtures/repeated.h"
#include "tests/fixtures/tempdir.h"
#include "tests/fixtures/zxmlblock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace xml_budget_test {
namespace {

// Top-level names, text and attribute counts, enough to tell a tree from none.
std::string Shape(TXmlNode& node) {
    std::string out = node.GetText().CStr();
    str name;
    TXmlNode* child = nullptr;
    node.ResetChildren();
    while (node.NextChild(name, child)) {
        int attributes = 0;
        str key;
        str value;
        child->ResetAttributes();
        while (child->NextAttribute(key, value)) {
            ++attributes;
        }
        out += std::string(" ") + name.CStr() + "/" + std::to_string(attributes);
    }
    return out;
}

std::string EmptyElements(std::size_t count) {
    return testing_fixtures::Repeated("<a/>", count);
}

TEST(XmlBudget, ADocumentPastItsBudgetIsRefusedWhole) {
    struct Case {
        const char* text;
        std::size_t budget;
        bool taken;
    };
    const Case cases[] = {
        {"<a/><b/>", 2, true},
        {"<a/><b/><c/>", 2, false},
        {"<a><b><c/></b></a>", 2, false},
        // Attributes count as elements do.
        {"<a x=1 y=2/>", 3, true},
        {"<a x=1 y=2/>", 2, false},
        // Text builds no element.
        {"some text <a/> more", 1, true},
        {"", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.budget);
        // Loaded into a node that holds a document already: a refused read leaves it as it was.
        TXmlNode root;
        ASSERT_TRUE(root.Parse("before <k v=1/>"));
        const std::string before = Shape(root);
        EXPECT_EQ(root.Parse(c.text, std::strlen(c.text), c.budget), c.taken);
        if (!c.taken) {
            EXPECT_EQ(Shape(root), before);
            // What was kept is still a sound tree to read into.
            EXPECT_TRUE(root.Parse("<z/>"));
            EXPECT_EQ(Shape(root), before + " z/0");
        }
    }
}

TEST(XmlBudget, TheDefaultBudgetTakesLargeAssets) {
    // Ten times the largest asset's elements and attributes.
    std::string text = "<strings>";
    for (int i = 0; i < 8000; ++i) {
        text += "<s id=\"x" + std::to_string(i) + "\">text</s>";
    }
    text += "</strings>";
    TXmlNode root;
    EXPECT_TRUE(root.Parse(text.c_str()));
    ASSERT_NE(root.FindChild("strings"), nullptr);
    EXPECT_NE(root.FindChild("strings")->FindChild("s"), nullptr);
}

// A file of four million empty elements (16 MB) took about 700 MB; refused at the default budget
// it costs a few MB.
TEST(XmlBudget, ARefusedDocumentCostsNoMoreThanItsBudget) {
    const std::string text = EmptyElements(std::size_t{4} << 20);
    const int result = heapbound::RunWithinHeap(
        std::size_t{32} << 20,
        [&] {
            TXmlNode root;
            const bool taken = root.Parse(text.data(), text.size());
            return !taken && root.FindChild("a") == nullptr ? 0 : 2;
        },
        120);
    EXPECT_EQ(result, 0);
}

using XmlBudgetFile = FileLayerTest;

TEST_F(XmlBudgetFile, AFileOverItsBudgetIsToldByName) {
    testing_fixtures::TempDir logs;
    SetLogFolder(logs.Path().c_str());
    mDir.Write("many.xml", EmptyElements(kXmlNodeBudget + 1));
    mDir.Write("enough.xml", EmptyElements(kXmlNodeBudget));
    TXmlNode refused;
    EXPECT_FALSE(refused.LoadFile("::many.xml"));
    EXPECT_EQ(refused.FindChild("a"), nullptr);
    TXmlNode small;
    EXPECT_FALSE(small.LoadFile("::enough.xml", 10));
    TXmlNode taken;
    EXPECT_TRUE(taken.LoadFile("::enough.xml"));
    EXPECT_NE(taken.FindChild("a"), nullptr);
    // A compressed file holds to the same budget, read from a file or from memory.
    const std::string packed = testing_fixtures::ZxmlBlock(EmptyElements(kXmlNodeBudget + 1));
    mDir.Write("packed.xml", packed);
    TXmlNode packedFile;
    EXPECT_FALSE(packedFile.LoadFile("::packed.xml"));
    EXPECT_EQ(packedFile.FindChild("a"), nullptr);
    TXmlNode packedText;
    EXPECT_FALSE(packedText.Parse(packed.data(), packed.size()));
    EXPECT_EQ(packedText.FindChild("a"), nullptr);
    SetLogFolder("");
    const std::string log = logs.Read("logfile.txt");
    EXPECT_NE(log.find("XML: ::many.xml is not read: it holds more than the 100000 elements and "
                       "attributes a file may have\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("XML: ::enough.xml is not read: it holds more than the 10 elements"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("XML: ::packed.xml is not read"), std::string::npos) << log;
}

} // namespace
} // namespace xml_budget_test
