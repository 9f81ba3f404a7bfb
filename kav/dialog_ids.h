// Template, control and string ids of the key, credential, certificate, name, password and About
// dialogs, shared by their templates (resources/dialog_templates.cpp) and their classes.
#pragma once

namespace kav::dlg {

// Templates.
inline constexpr int kProfileNameTemplate = 145;
inline constexpr int kWepKeyTemplate = 146;
inline constexpr int kPskTemplate = 147;
inline constexpr int kCredentialsTemplate = 148;
inline constexpr int kAdminPasswordTemplate = 161;
inline constexpr int kAboutTemplate = 171;
inline constexpr int kCertChooserTemplate = 174;
inline constexpr int kCertListPaneTemplate = 216;

// Controls. Several dialogs reuse an id for a control of their own.
inline constexpr int kNoId = -1;     // labels that nothing addresses
inline constexpr int kEdit1 = 1012;  // WEP key 1, PSK, user name, profile name, About notice
inline constexpr int kEdit2 = 1013;  // WEP key 2, password or user certificate
inline constexpr int kEdit3 = 1015;  // WEP key 3, PAC password
inline constexpr int kEdit4 = 1090;  // WEP key 4
inline constexpr int kTx1 = 1000, kTx2 = 1001, kTx3 = 1006, kTx4 = 1007;  // transmit key 1..4
inline constexpr int kWepKeysLabel = 1091;
inline constexpr int kTxKeyLabel = 1103;
inline constexpr int kPskLabel = 1164;
inline constexpr int kCaEdit = 1094;  // CA file name / PAC file name
inline constexpr int kValidateServer = 1131;
inline constexpr int kUseMsStore = 1132;
inline constexpr int kCaBrowse = 1020;
inline constexpr int kUserCertBrowse = 1021;  // in the chooser: "Use full trusted store"
inline constexpr int kFullTrustedStore = 1021;
inline constexpr int kUserLabel = 1140;
inline constexpr int kPasswordLabel = 1141;  // "Password:" or "User Cert:"
inline constexpr int kCaLabel = 1142;        // "CA cert:" or "PAC Filename:"
inline constexpr int kPacPasswordLabel = 1143;
inline constexpr int kCertList = 1127;
inline constexpr int kCertTabs = 1166;
inline constexpr int kSelect = 1128;
inline constexpr int kProfileNameLabel = 1163;
inline constexpr int kAdminPassword = 1098;
inline constexpr int kAdminPasswordLabel = 1162;
inline constexpr int kBuildVersion = 1109;
inline constexpr int kSdkVersion = 1168;
inline constexpr int kNotice = 1012;
inline constexpr int kCopyright = 1041;

// Strings.
inline constexpr unsigned kStrIncorrectEntry = 513;
inline constexpr unsigned kStrCertNotFound = 515;
inline constexpr unsigned kStrStoreOpenError = 516;
inline constexpr unsigned kStrNoCaCert = 517;
inline constexpr unsigned kStrInvalidTxKey = 546;
inline constexpr unsigned kStrTxKeyLabel = 2049;
inline constexpr unsigned kStrWepKeysLabel = 2050;
inline constexpr unsigned kStrPskLabel = 2053;
inline constexpr unsigned kStrUser = 2055;
inline constexpr unsigned kStrPassword = 2056;
inline constexpr unsigned kStrPacFile = 2057;
inline constexpr unsigned kStrPacPassword = 2058;
inline constexpr unsigned kStrCaCert = 2059;
inline constexpr unsigned kStrValidateServer = 2060;
inline constexpr unsigned kStrUseMsStore = 2061;
inline constexpr unsigned kStrUserCert = 2062;
inline constexpr unsigned kStrCredentialsCaption = 2063;
inline constexpr unsigned kStrProfileNameLabel = 2068;
inline constexpr unsigned kStrAdminPasswordLabel = 2306;
inline constexpr unsigned kStrNoticeText = 2308;
inline constexpr unsigned kStrVersion = 2309;
inline constexpr unsigned kStrCopyright = 2311;
// Texts the language module carries for the dialogs' buttons, captions and the certificate
// chooser.
inline constexpr unsigned kStrOk = 2070;
inline constexpr unsigned kStrCancel = 2071;
inline constexpr unsigned kStrProfileNameCaption = 2072;
inline constexpr unsigned kStrWepKeysCaption = 2073;
inline constexpr unsigned kStrPskCaption = 2074;
inline constexpr unsigned kStrAdminPasswordCaption = 2075;
inline constexpr unsigned kStrAboutCaption = 2076;
inline constexpr unsigned kStrCertChooserCaption = 2077;
inline constexpr unsigned kStrIssuedBy = 2078;
inline constexpr unsigned kStrIssuedTo = 2079;
inline constexpr unsigned kStrNoCertSelected = 2080;
inline constexpr unsigned kStrRootTab = 2081;
inline constexpr unsigned kStrMiddleTab = 2082;
inline constexpr unsigned kStrUseFullTrustedStore = 2083;
inline constexpr unsigned kStrSelect = 2084;
inline constexpr unsigned kStrFullTrustedText = 2085;
inline constexpr unsigned kStrInstalledCaText = 2086;
inline constexpr unsigned kStrInstalledUserText = 2087;
inline constexpr unsigned kStrSdkVersion = 2088;

}  // namespace kav::dlg
