#pragma once
// Identity of the application, fixed at build time.
namespace qv::product {

inline constexpr const char* kAppId = "com.quorvanto.desktop";
inline constexpr const char* kName = "Quorvanto";
inline constexpr const char* kVersion = "1.31.2";
inline constexpr const char* kDescription = "Quorvanto Desktop";
inline constexpr const char* kPackageName = "quorvanto-desktop";
inline constexpr const char* kWebSite = "https://quorvanto.com";

}  // namespace qv::product
