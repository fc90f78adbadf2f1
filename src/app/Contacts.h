#pragma once
// The maker's addresses and the help text, kept in one place; the addresses are settings of the
// build (PW_SUPPORT_EMAIL, PW_WEBSITE, PW_CONTACT_PAGE).

namespace app {

// The version of this build, as --version prints it.
inline constexpr const char* kVersion = PW_VERSION;
inline constexpr const char* kSupportEmail = PW_SUPPORT_EMAIL;
inline constexpr const char* kWebSite = PW_WEBSITE;
inline constexpr const char* kContactPage = PW_CONTACT_PAGE;
// What the Help button says.
inline constexpr const char* kHelpText = "Questions? Please contact Team Marnwick at " PW_CONTACT_PAGE;

}  // namespace app
