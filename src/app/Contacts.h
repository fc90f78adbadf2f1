#pragma once
// The maker's addresses, kept in one place.

namespace app {

// The version of this build, as --version prints it.
inline constexpr const char* kVersion = PW_VERSION;
inline constexpr const char* kSupportEmail = "support@marnwick.example";
inline constexpr const char* kWebSite = "https://www.marnwick.example/";
inline constexpr const char* kContactPage = "https://www.marnwick.example/contact";

}  // namespace app
