#pragma once
// A store with one page, and nodes added to it by type and JSON fields.

#include <gtest/gtest.h>

#include <string>

#include "kovra/document-model/document.hpp"
#include "kovra/document-model/json.hpp"

namespace kovra {

class PageFixture : public ::testing::Test {
 protected:
  void SetUp() override { page = doc.createPage().id; }

  std::string add(NodeType type, const std::string& parent, const std::string& init) {
    Node node = doc.make(type, parseJson(init));
    std::string id = node.id;
    doc.apply({Operation::insert(std::move(node), parent)}, "Add");
    return id;
  }

  KovraDocument doc;
  std::string page;
};

}  // namespace kovra
