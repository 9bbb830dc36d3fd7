#pragma once

// Fixed settings of the window; the program has no configuration file.
namespace Configuration {
// The title of message boxes and of the application.
inline constexpr const char* ApplicationTitle = "K415-7C bidirectional BiSS interface";
// The window caption, to which the file version is appended in brackets.
inline constexpr const char* WindowCaption = "Quorel for K415-7C and encoders Vorkan, Cirvex, Strendo";
// Opened by a double click on the logo.
inline constexpr const char* MakerWebAddress = "https://www.dravik.example/";
} // namespace Configuration
