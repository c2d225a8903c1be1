#pragma once
// The Finder window's bounds as the layout file stores them, "{{x, y}, {width, height}}":
// the whole window, its title bar included.
#include <QString>

#include <cstdint>
#include <optional>

namespace vorlap {

// The title bar the bounds include above the content (macOS 11 and later).
inline constexpr int finderTitleBarHeight = 28;

struct WindowBounds {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;

    int64_t contentHeight() const { return height - finderTitleBarHeight; }
};

// nullopt when the text is not four whole numbers in that shape.
std::optional<WindowBounds> parseWindowBounds(const QString& text);

} // namespace vorlap
