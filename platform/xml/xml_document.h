// A small document object model for the settings document: a document, its nodes and lists of nodes, each
// wrapper holding its document alive. An empty wrapper does nothing and reports failure for everything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace tolvex::XML {

class XMLNodeListWrapper;

class XMLNodeWrapper {
  public:
    XMLNodeWrapper() = default;
    bool empty() const { return !document_; }

    // A new element named name, appended as this node's last child; empty on failure.
    XMLNodeWrapper append_element(std::string_view name);
    // Removes child (with everything below it) from this node.
    bool remove_child(const XMLNodeWrapper& child);
    // Adds or replaces the attribute. Integers are written in decimal; floats as the shortest decimal text
    // that reads back as the same 32-bit value, with a full stop, whatever the locale.
    bool set_attribute(std::string_view name, int32_t value);
    bool set_attribute(std::string_view name, float value);
    bool set_attribute(std::string_view name, std::string_view value);
    // The attribute's text; false when the node has no attribute of that exact name.
    bool get_attribute(std::string_view name, std::string& value) const;
    // The first child element of exactly this name (case matters); empty when there is none.
    XMLNodeWrapper select_single_node(std::string_view name) const;
    // All child elements of exactly this name, in document order.
    XMLNodeListWrapper select_nodes(std::string_view name) const;
    // The text content: every text and CDATA section below the node, in document order.
    bool get_text(std::string& text) const;
    // Replaces everything below the node by one text.
    bool put_text(std::string_view text);
    // The name without its namespace prefix.
    bool get_base_name(std::string& name) const;

  private:
    friend class XMLDocumentWrapper;
    friend class XMLNodeListWrapper;
    XMLNodeWrapper(std::shared_ptr<pugi::xml_document> document, pugi::xml_node node);

    std::shared_ptr<pugi::xml_document> document_;
    pugi::xml_node node_;
};

class XMLNodeListWrapper {
  public:
    XMLNodeListWrapper() = default;
    size_t length() const { return nodes_.size(); }
    // The node at index; empty when index is not below length().
    XMLNodeWrapper item(size_t index) const;

  private:
    friend class XMLNodeWrapper;
    std::shared_ptr<pugi::xml_document> document_;
    std::vector<pugi::xml_node> nodes_;
};

class XMLDocumentWrapper {
  public:
    XMLDocumentWrapper() = default;
    bool empty() const { return !document_; }

    // Replaces whatever this wrapper held by a new, empty document.
    bool create();
    // Replaces the document's content by the parsed text (UTF-8; an encoding declaration is ignored, the text
    // being characters already). Refused, leaving the document empty: text that is not well-formed, that has
    // no element or several at the top, text outside the element, repeated attribute names, and any document
    // type declaration. No DTD is ever read, so no entity but the five predefined ones and character
    // references is expanded, and nothing outside the text is fetched.
    bool load(std::string_view text);
    // The document as text, without declaration, indented by two spaces.
    bool get_xml(std::string& text) const;
    // The top element; empty when there is none.
    XMLNodeWrapper document_element() const;
    // A new element appended at the top of the document; empty on failure.
    XMLNodeWrapper append_element(std::string_view name);

  private:
    std::shared_ptr<pugi::xml_document> document_;
};

} // namespace tolvex::XML
