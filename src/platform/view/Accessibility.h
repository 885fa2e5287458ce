// What a view tells a screen reader about itself: one element with a role, texts and states. The window host
// carries the elements of the visible views to the desktop's accessibility bus.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetto {

class View;

enum class AccessibilityRole { group, button, popUpButton, checkBox, radioGroup, staticText, textField, row };

// "group", "button", "pop-up button", "check box", "radio group", "static text", "text field", "row".
std::string_view toString(AccessibilityRole role);

struct AccessibilityElement {
    AccessibilityRole role = AccessibilityRole::group;
    std::string label;
    std::string help;
    std::string value;
    // The view's own keyboard focus (the program keeps its selection itself, not in the toolkit).
    bool focused = false;
    bool selected = false;
    // Set for check boxes: whether the box is ticked.
    std::optional<bool> checked;
    bool enabled = true;
    // The element answers the increment and decrement actions.
    bool adjustable = false;
    // The element stands for its whole subtree: the views inside it are not elements of their own.
    bool coversSubviews = false;

    bool operator==(const AccessibilityElement&) const = default;
};

// The views of a tree that are elements, visible ones only, in reading order (a superview before its subviews,
// subviews in order).
std::vector<View*> accessibilityElements(View* root);

}  // namespace lumetto
