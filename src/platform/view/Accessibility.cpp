/*
 * Walks a view tree depth first to list the views that offer an accessibility element, and maps
 * roles to their names.
 */
#include "platform/view/Accessibility.h"

#include "platform/view/View.h"

#include <array>
#include <utility>

namespace lumetto {

namespace {

constexpr std::array<std::pair<AccessibilityRole, std::string_view>, 8> roleNames{{
    {AccessibilityRole::group, "group"},
    {AccessibilityRole::button, "button"},
    {AccessibilityRole::popUpButton, "pop-up button"},
    {AccessibilityRole::checkBox, "check box"},
    {AccessibilityRole::radioGroup, "radio group"},
    {AccessibilityRole::staticText, "static text"},
    {AccessibilityRole::textField, "text field"},
    {AccessibilityRole::row, "row"},
}};

void collect(View* view, std::vector<View*>& into) {
    // A hidden view takes its whole subtree with it, even children that are not hidden themselves.
    if (view->isHidden()) return;
    if (auto element = view->accessibilityElement()) {
        into.push_back(view);
        if (element->coversSubviews) return;
    }
    // Views without an element are still descended into, so a plain container does not hide its
    // children.
    for (View* child : view->subviews()) collect(child, into);
}

}  // namespace

std::string_view toString(AccessibilityRole role) {
    for (auto [r, name] : roleNames)
        if (r == role) return name;
    // Reached only by a role that has no entry in the table.
    return "group";
}

std::vector<View*> accessibilityElements(View* root) {
    std::vector<View*> elements;
    if (root) collect(root, elements);
    return elements;
}

}  // namespace lumetto
