#pragma once
// The plain record behind a layer row.
#include <string>
#include <utility>

namespace PainterCodeBase {

struct Item {
    int order = 0;
    std::string id;
    std::string type;
    std::string name;
    float distance = 0;

    Item() = default;
    Item(int newOrder, std::string newID, std::string newType, std::string newName, float newDistance)
        : order(newOrder), id(std::move(newID)), type(std::move(newType)), name(std::move(newName)),
          distance(newDistance) {}
};

}  // namespace PainterCodeBase
