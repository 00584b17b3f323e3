// The document layer over pugixml: building and printing a tree, the queries the settings reader makes, the
// documents it refuses (type declarations and entity tricks above all), and sizes and depths that must not
// exhaust the stack.
#include "platform/xml/xml_document.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvex::XML {
namespace {

// Drives the three wrappers together: a document is created, then loaded or built up, and hands
// out nodes, which hand out child nodes and node lists. Failure never shows as an exception in
// these tests but as false, an empty node or a list of length 0. Parsed documents come from this
// helper, which creates the tree before loading, since load on a document that was not created
// fails. It reports a failed step without ending the test, because it has to return a value.
XMLDocumentWrapper loaded(std::string_view text) {
    XMLDocumentWrapper d;
    EXPECT_TRUE(d.create());
    EXPECT_TRUE(d.load(text)) << text;
    return d;
}

// Gives the joined text of the node and what lies below it, and reports a failure if the node has
// none to give.
std::string text_of(const XMLNodeWrapper& n) {
    std::string t;
    EXPECT_TRUE(n.get_text(t));
    return t;
}

TEST(XmlDocument, BuildsAndPrintsATree) {
    XMLDocumentWrapper d;
    ASSERT_TRUE(d.create());
    XMLNodeWrapper root = d.append_element("Root");
    ASSERT_FALSE(root.empty());
    EXPECT_TRUE(root.set_attribute("i", -42));
    EXPECT_TRUE(root.set_attribute("f", 0.9983f));
    EXPECT_TRUE(root.set_attribute("big", 15000.0f));
    EXPECT_TRUE(root.set_attribute("s", std::string_view("a<&\"b")));
    EXPECT_TRUE(root.set_attribute("i", 7)); // replaces, keeps its place
    XMLNodeWrapper child = root.append_element("Child");
    EXPECT_TRUE(child.put_text("1 < 2"));
    XMLNodeWrapper gone = root.append_element("Gone");
    EXPECT_TRUE(root.remove_child(gone));
    // The node is no longer a child of root, so a second removal is refused; the same goes for a
    // parent offered to its own child below.
    EXPECT_FALSE(root.remove_child(gone));
    EXPECT_FALSE(child.remove_child(root));
    std::string text;
    ASSERT_TRUE(d.get_xml(text));
    // The markup characters come out escaped, and the rewritten attribute i still stands first
    // although it was set again last.
    EXPECT_EQ(text, "<Root i=\"7\" f=\"0.9983\" big=\"15000\" s=\"a&lt;&amp;&quot;b\">\n"
                    "  <Child>1 &lt; 2</Child>\n"
                    "</Root>\n");
}

TEST(XmlDocument, FloatAttributesReadBackExactly) {
    // Covers short decimals, a tiny value, one that needs eight digits, negative zero and the
    // largest float.
    for (float v : {0.2f, 2.5f, 1.0017f, 9.0f, 1e-7f, 123456.79f, -0.0f, 3.4028235e38f}) {
        XMLDocumentWrapper d;
        d.create();
        XMLNodeWrapper root = d.append_element("R");
        root.set_attribute("v", v);
        std::string text;
        root.get_attribute("v", text);
        EXPECT_EQ(std::stof(text), v) << text;
        // A comma would mean that a locale's decimal sign had reached the document.
        EXPECT_EQ(text.find(','), std::string::npos);
    }
}

TEST(XmlDocument, AnswersTheReadersQueries) {
    XMLDocumentWrapper d = loaded("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                  "<x:Top xmlns:x=\"urn:test\" a=\"1\" empty=\"\">"
                                  "<Item>one</Item><item>lower</item><Item> t<!--c-->w<![CDATA[<o>]]><In>3</In></Item>"
                                  "</x:Top>");
    XMLNodeWrapper top = d.document_element();
    std::string name, value;
    // The base name drops the namespace prefix: x:Top gives Top.
    ASSERT_TRUE(top.get_base_name(name));
    EXPECT_EQ(name, "Top");
    EXPECT_TRUE(top.get_attribute("a", value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(top.get_attribute("empty", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(top.get_attribute("A", value));
    // Of several matches the first in document order is returned.
    EXPECT_EQ(text_of(top.select_single_node("Item")), "one");
    EXPECT_TRUE(top.select_single_node("ITEM").empty());
    XMLNodeListWrapper items = top.select_nodes("Item");
    // Names match by case, so the lower-case item is not counted and only two remain.
    ASSERT_EQ(items.length(), 2u);
    // The comment adds nothing, while the CDATA part and the text of the nested element are joined
    // in order: " t", "w", "<o>" and "3".
    EXPECT_EQ(text_of(items.item(1)), " tw<o>3");
    // An index equal to the length gives an empty node, not an error.
    EXPECT_TRUE(items.item(2).empty());
    EXPECT_EQ(text_of(top), "onelower tw<o>3");
    XMLNodeWrapper last = items.item(1);
    // put_text replaces the whole content, nested elements included, which is why In is not found
    // afterwards.
    EXPECT_TRUE(last.put_text("new"));
    EXPECT_EQ(text_of(last), "new");
    EXPECT_TRUE(last.select_single_node("In").empty());
}

TEST(XmlDocument, ExpandsOnlyThePredefinedEntitiesAndCharacterReferences) {
    XMLDocumentWrapper d = loaded("<a v=\"&quot;&#x41;\">&lt;&gt;&amp;&apos;&#65;&#x1F600;&other;</a>");
    std::string value;
    d.document_element().get_attribute("v", value);
    // Entities and numeric references are resolved in attribute values too: 0x41 is A.
    EXPECT_EQ(value, "\"A");
    // An entity nobody defined stays as written: there is no DTD that could define it.
    EXPECT_EQ(text_of(d.document_element()), "<>&'A\xF0\x9F\x98\x80&other;");
}

TEST(XmlDocument, RefusesWhatIsNotOneWellFormedElement) {
    // These fall into groups: no element at all, broken markup, more than one root or text beside
    // it, an attribute given twice at the root or deeper down, and type declarations of several
    // forms.
    const char* refused[] = {
        "",
        "   ",
        "<!-- only a comment -->",
        "<a>",
        "<a></b>",
        "<a x=1/>",
        "<a/><b/>",
        "<a/>text",
        "text<a/>",
        "<a x=\"1\" x=\"2\"/>",
        "<a><b y=\"1\" z=\"2\" y=\"3\"/></a>",
        // Any type declaration is refused, so that no entity it defines can take effect.
        "<!DOCTYPE a><a/>",
        "<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY a0 \"lol\"><!ENTITY a1 \"&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;\">]><a>&a1;</a>",
        "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>",
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"http://example.invalid/x\">]><a>&x;</a>",
        "<?xml version=\"1.0\"?><!DOCTYPE a PUBLIC \"-//x//y\" \"z.dtd\"><a/>",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        XMLDocumentWrapper d;
        ASSERT_TRUE(d.create());
        EXPECT_FALSE(d.load(text));
        // A refused text leaves no part of its tree behind.
        EXPECT_TRUE(d.document_element().empty());
    }
}

TEST(XmlDocument, DeepAndLargeDocumentsCostNoStack) {
    // At this depth a walk that called itself once per level would run out of stack, whether in
    // loading, collecting text or destroying the tree. Each level costs seven characters, three to
    // open and four to close.
    const int depth = 1'000'000;
    std::string deep;
    deep.reserve(depth * 7 + 16);
    for (int i = 0; i < depth; ++i)
        deep += "<a>";
    deep += "x";
    for (int i = 0; i < depth; ++i)
        deep += "</a>";
    XMLDocumentWrapper d = loaded(deep);
    EXPECT_EQ(text_of(d.document_element()), "x");

    // One attribute and one text of 8388608 characters each, to show that long values are neither
    // cut nor copied to the stack.
    const std::string large = "<a v=\"" + std::string(8 << 20, 'v') + "\">" + std::string(8 << 20, 't') + "</a>";
    XMLDocumentWrapper l = loaded(large);
    std::string value;
    l.document_element().get_attribute("v", value);
    EXPECT_EQ(value.size(), size_t{8 << 20});
    EXPECT_EQ(text_of(l.document_element()).size(), size_t{8 << 20});
}

TEST(XmlDocument, EmptyWrappersDoNothingAndSaySo) {
    // Without create there is no tree, so each call below has to answer by itself without touching
    // one.
    XMLDocumentWrapper d;
    EXPECT_TRUE(d.empty());
    EXPECT_FALSE(d.load("<a/>"));
    std::string text;
    EXPECT_FALSE(d.get_xml(text));
    EXPECT_TRUE(d.document_element().empty());
    EXPECT_TRUE(d.append_element("a").empty());
    XMLNodeWrapper n;
    EXPECT_TRUE(n.append_element("b").empty());
    EXPECT_FALSE(n.remove_child(n));
    EXPECT_FALSE(n.set_attribute("a", 1));
    EXPECT_FALSE(n.set_attribute("a", 1.0f));
    EXPECT_FALSE(n.set_attribute("a", std::string_view("x")));
    EXPECT_FALSE(n.get_attribute("a", text));
    EXPECT_TRUE(n.select_single_node("a").empty());
    EXPECT_EQ(n.select_nodes("a").length(), 0u);
    EXPECT_FALSE(n.get_text(text));
    EXPECT_FALSE(n.put_text("x"));
    EXPECT_FALSE(n.get_base_name(text));
    EXPECT_TRUE(XMLNodeListWrapper().item(0).empty());
}

TEST(XmlDocument, NodesKeepTheirDocumentAlive) {
    // Declared outside the block so that it outlives the document wrapper; the node must then keep
    // the tree alive on its own.
    XMLNodeWrapper root;
    {
        XMLDocumentWrapper d = loaded("<a>kept</a>");
        root = d.document_element();
    }
    EXPECT_EQ(text_of(root), "kept");
}

} // namespace
} // namespace tolvex::XML
