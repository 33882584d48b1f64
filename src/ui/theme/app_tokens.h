/*
 * Compile-time constants shared by the theme and the painted items; being plain QRgb values, they
 * need no QColor at start-up.
 */
#pragma once

// The fixed palette of the one dark theme (0xAARRGGBB) and the shared motion durations.

#include <QRgb>

namespace zelv::tokens {

inline constexpr QRgb kBackground = 0xFF0B0C0F;
inline constexpr QRgb kSurface = 0xFF14161C;
inline constexpr QRgb kRaisedSurface = 0xFF1C1F28;
inline constexpr QRgb kHighSurface = 0xFF232734;
inline constexpr QRgb kOutline = 0xFF2A2F3A;
inline constexpr QRgb kDivider = 0xFF21252E;
inline constexpr QRgb kText = 0xFFF4F5F7;
inline constexpr QRgb kMutedText = 0xFF9AA3B2;
inline constexpr QRgb kFaintText = 0xFF6C7484;
inline constexpr QRgb kAccent = 0xFFE11D48;
inline constexpr QRgb kAccentLight = 0xFFF43F5E;
inline constexpr QRgb kAccentHighlight = 0xFFFB5C74;
// The accent's own colour at alpha 0x33, 51 of 255 or 20 %. Read it with QColor::fromRgba, since a
// plain QColor(QRgb) would drop the alpha.
inline constexpr QRgb kAccentWash = 0x33E11D48;
inline constexpr QRgb kError = 0xFFCF6679;
inline constexpr QRgb kWhite = 0xFFFFFFFF;

inline constexpr int kMotionSwitchMs = 120;
inline constexpr int kMotionButtonMs = 180;
inline constexpr int kMotionScrollMs = 240;

} // namespace zelv::tokens
