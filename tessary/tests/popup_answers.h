#pragma once
// The popups of a scripted user interface as (title, text) pairs, and
// answers queued for the next ones.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/script.h"

namespace popup_test {

using Popup = std::pair<std::string, std::string>;  // title, text

inline std::vector<Popup> Popups() {
    std::vector<Popup> out;
    for (const auto& p : ui::PopupLog()) out.emplace_back(p.title, p.text);
    return out;
}

// Answers for the next popups: messages take any, questions Yes (1) or No (0).
inline void Answer(std::initializer_list<int> buttons) {
    for (const int b : buttons) ui::AppendPopupAnswer({b, {}, {}});
}

}  // namespace popup_test
