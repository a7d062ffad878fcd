#pragma once

#include <optional>
#include <string>

#include "ofxhost/PropertySet.h"

namespace ofxhost {

// The type and dimension the standard gives a property name (0 = variable length).
struct PropertyShape {
    PropType type;
    int dimension;
};

// Known shape of a property name, including the clip-prefixed names (RoI_, Depth_, ...).
std::optional<PropertyShape> knownPropertyShape(const std::string& name);

} // namespace ofxhost
