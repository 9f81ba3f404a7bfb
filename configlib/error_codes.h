// Result codes of every configuration library call.
#pragma once

inline constexpr int ZEPERR_SUCCESS = 0;
inline constexpr int ZEPERR_FAIL = 1;
inline constexpr int ZEPERR_INVALID_NAME = 2;
inline constexpr int ZEPERR_INVALID_CONFIG = 3;
inline constexpr int ZEPERR_INVALID_DELETE = 4;
inline constexpr int ZEPERR_POWERCYCLE_REQUIRED = 5;
inline constexpr int ZEPERR_INVALID_PARAMETER = 6;
inline constexpr int ZEPERR_INVALID_EAP_TYPE = 7;
inline constexpr int ZEPERR_INVALID_WEP_TYPE = 8;
inline constexpr int ZEPERR_INVALID_FILE = 9;
inline constexpr int ZEPERR_INSUFFICIENT_MEMORY = 10;
