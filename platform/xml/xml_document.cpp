// The wrappers over pugixml. pugixml parses without a DTD and without recursion, and so do our own walks over
// a tree, so a document nested a million levels deep costs memory, never stack.
#include "platform/xml/xml_document.h"

#include <algorithm>
#include <charconv>

namespace tolvex::XML {

namespace {

// Calls visit for every node below root in document order, without recursion.
template <class Visit> void for_each_descendant(pugi::xml_node root, Visit visit) {
    pugi::xml_node n = root.first_child();
    while (n) {
        // Visited before its children, and its links are followed afterwards, so visit must not
        // remove the node. The root itself is not visited.
        visit(n);
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        // Climbs from a leaf to the nearest ancestor with a sibling still to come. For a root
        // holding a(b) and c the order is a, b, c: b has no sibling, so the climb stops at a and
        // moves on to c. Testing for the root first keeps the walk out of the root's own siblings.
        while (n != root && !n.next_sibling())
            n = n.parent();
        n = n == root ? pugi::xml_node() : n.next_sibling();
    }
}

// The caller lends the vector so that its storage is reused from element to element. The views
// point at names inside the tree, which must not change meanwhile.
bool has_repeated_attribute(pugi::xml_node element, std::vector<std::string_view>& names) {
    names.clear();
    for (pugi::xml_attribute a : element.attributes())
        names.emplace_back(a.name());
    // Sorting brings equal names side by side, so one pass over neighbours finds a repeat without
    // comparing every pair.
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

// What pugixml lets through and a conforming parser does not; a document type declaration above all, so that
// no entity definition can ever be taken into account.
bool well_formed(const pugi::xml_document& document) {
    int elements = 0;
    for (pugi::xml_node top : document.children()) {
        // Whitespace alone between top-level nodes makes no text node under the parse options load
        // uses, so line breaks around the element are not refused.
        switch (top.type()) {
        case pugi::node_element:
            ++elements;
            break;
        case pugi::node_comment:
        case pugi::node_pi:
        case pugi::node_declaration:
            break;
        default: // text, CDATA or a document type declaration outside the element
            return false;
        }
    }
    if (elements != 1)
        return false;
    std::vector<std::string_view> names;
    bool repeated = false;
    for_each_descendant(document, [&](pugi::xml_node n) {
        // The walk cannot be stopped early; once a repeat is found, the flag makes the remaining
        // visits do nothing and keeps the result from being overwritten.
        if (!repeated && n.type() == pugi::node_element)
            repeated = has_repeated_attribute(n, names);
    });
    return !repeated;
}

// Collects the pieces pugixml emits while saving. It holds only a reference, so the string must
// outlive the writer.
struct string_writer final : pugi::xml_writer {
    std::string& out;
    explicit string_writer(std::string& o) : out(o) {}
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

} // namespace

// A null node drops the document too, so empty() need test only document_, and a failed pugixml
// lookup or append turns into an empty wrapper without a check at each call.
XMLNodeWrapper::XMLNodeWrapper(std::shared_ptr<pugi::xml_document> document, pugi::xml_node node)
    : document_(node ? std::move(document) : nullptr), node_(node) {}

XMLNodeWrapper XMLNodeWrapper::append_element(std::string_view name) {
    if (empty())
        return {};
    // pugixml wants a terminated string and a string_view need not be one, hence the temporary;
    // pugixml copies the name.
    return XMLNodeWrapper(document_, node_.append_child(std::string(name).c_str()));
}

bool XMLNodeWrapper::remove_child(const XMLNodeWrapper& child) {
    // Only a direct child in the same document qualifies; a grandchild or a node of another
    // document gives false and changes nothing.
    return !empty() && child.document_ == document_ && child.node_.parent() == node_ && node_.remove_child(child.node_);
}

bool XMLNodeWrapper::set_attribute(std::string_view name, int32_t value) {
    // The longest value, -2147483648, takes 11 characters, so the conversion always fits. No
    // terminator is written; the length comes from the end pointer.
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return set_attribute(name, std::string_view(text, static_cast<size_t>(end - text)));
}

bool XMLNodeWrapper::set_attribute(std::string_view name, float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return set_attribute(name, std::string_view(text, static_cast<size_t>(end - text)));
}

bool XMLNodeWrapper::set_attribute(std::string_view name, std::string_view value) {
    if (empty() || node_.type() != pugi::node_element)
        return false;
    const std::string key(name);
    // An existing attribute is reused, so setting a name twice replaces the value and does not
    // create the repeated name that load refuses.
    pugi::xml_attribute a = node_.attribute(key.c_str());
    if (!a)
        a = node_.append_attribute(key.c_str());
    return a && a.set_value(std::string(value).c_str());
}

// On failure value is left as it was.
bool XMLNodeWrapper::get_attribute(std::string_view name, std::string& value) const {
    if (empty())
        return false;
    pugi::xml_attribute a = node_.attribute(std::string(name).c_str());
    if (!a)
        return false;
    value = a.value();
    return true;
}

XMLNodeWrapper XMLNodeWrapper::select_single_node(std::string_view name) const {
    if (empty())
        return {};
    return XMLNodeWrapper(document_, node_.child(std::string(name).c_str()));
}

XMLNodeListWrapper XMLNodeWrapper::select_nodes(std::string_view name) const {
    XMLNodeListWrapper list;
    if (empty())
        return list;
    list.document_ = document_;
    // The range keeps the name's pointer, so the name must outlive the loop.
    const std::string wanted(name);
    for (pugi::xml_node child : node_.children(wanted.c_str()))
        list.nodes_.push_back(child);
    return list;
}

// A text or CDATA node yields its own value. For any other node the pieces are joined with nothing
// between them: <a>x<b>y</b>z</a> gives xyz. A node without text gives an empty string and true.
bool XMLNodeWrapper::get_text(std::string& text) const {
    if (empty())
        return false;
    text.clear();
    if (node_.type() == pugi::node_pcdata || node_.type() == pugi::node_cdata) {
        text = node_.value();
        return true;
    }
    for_each_descendant(node_, [&](pugi::xml_node n) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            text += n.value();
    });
    return true;
}

bool XMLNodeWrapper::put_text(std::string_view text) {
    if (empty() || node_.type() != pugi::node_element)
        return false;
    // The first child is fetched anew each round, since the removed one can no longer lead to its
    // sibling. Attributes are not touched.
    while (node_.first_child())
        node_.remove_child(node_.first_child());
    pugi::xml_node t = node_.append_child(pugi::node_pcdata);
    return t && t.set_value(std::string(text).c_str());
}

bool XMLNodeWrapper::get_base_name(std::string& name) const {
    if (empty())
        return false;
    const std::string_view qualified = node_.name();
    const size_t colon = qualified.find(':');
    // The cut is at the first colon: p:item gives item, and a name without a colon is returned
    // whole.
    name = colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
    return true;
}

XMLNodeWrapper XMLNodeListWrapper::item(size_t index) const {
    return index < nodes_.size() ? XMLNodeWrapper(document_, nodes_[index]) : XMLNodeWrapper();
}

bool XMLDocumentWrapper::create() {
    // Node and list wrappers taken from the earlier document share its ownership, so they stay
    // usable after this replacement.
    document_ = std::make_shared<pugi::xml_document>();
    return true;
}

// Needs create() first: without a document there is nothing to load into.
bool XMLDocumentWrapper::load(std::string_view text) {
    if (empty())
        return false;
    // Fragment mode keeps what lies outside the element, and the type declaration is kept as a node, so that
    // well_formed can refuse both.
    const unsigned options = pugi::parse_default | pugi::parse_doctype | pugi::parse_fragment;
    if (!document_->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8) || !well_formed(*document_)) {
        // A failed parse can leave a partial tree, and a refused document a whole one; both are
        // cleared here. The wrapper still holds its document, so it can be loaded again or built
        // up by append_element.
        document_->reset();
        return false;
    }
    return true;
}

bool XMLDocumentWrapper::get_xml(std::string& text) const {
    if (empty())
        return false;
    text.clear();
    string_writer writer(text);
    document_->save(writer, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return true;
}

XMLNodeWrapper XMLDocumentWrapper::document_element() const {
    if (empty())
        return {};
    // Without a top element pugixml returns a null node, which the constructor turns into an empty
    // wrapper.
    return XMLNodeWrapper(document_, document_->document_element());
}

XMLNodeWrapper XMLDocumentWrapper::append_element(std::string_view name) {
    if (empty())
        return {};
    return XMLNodeWrapper(document_, document_->append_child(std::string(name).c_str()));
}

} // namespace tolvex::XML
