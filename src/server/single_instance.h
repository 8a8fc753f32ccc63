#pragma once
// The components that live for the whole app: the first one becomes Instance and is kept across
// screens; a later one removes its object at once.
#include "platform/node.h"

template <class T>
bool becomeLongLived(T* self, T*& instance) {
    if (instance && instance != self) {
        self->node()->destroy();
        return false;
    }
    instance = self;
    eng::Node* n = self->node();
    if (n->parent()) n->setParent(nullptr, true);
    n->keepAcrossScreens();
    return true;
}
