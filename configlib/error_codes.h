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

// The name of a result code ("ZEPERR_FAIL", ...); null for a code that is none of the above.
constexpr const char* ErrorCodeName(int code) {
  constexpr const char* kNames[] = {
      "ZEPERR_SUCCESS",
      "ZEPERR_FAIL",
      "ZEPERR_INVALID_NAME",
      "ZEPERR_INVALID_CONFIG",
      "ZEPERR_INVALID_DELETE",
      "ZEPERR_POWERCYCLE_REQUIRED",
      "ZEPERR_INVALID_PARAMETER",
      "ZEPERR_INVALID_EAP_TYPE",
      "ZEPERR_INVALID_WEP_TYPE",
      "ZEPERR_INVALID_FILE",
      "ZEPERR_INSUFFICIENT_MEMORY",
  };
  return code >= 0 && code <= ZEPERR_INSUFFICIENT_MEMORY ? kNames[code] : nullptr;
}
