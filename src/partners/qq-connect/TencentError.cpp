#include "partners/qq-connect/TencentError.h"

TencentError TencentError::fromTransport(const kit::Error& error) {
    int code = TencentUrlError::kUnknown;
    switch (error.code) {
        case kit::ErrorCode::Timeout: code = TencentUrlError::kTimedOut; break;
        case kit::ErrorCode::Network: code = TencentUrlError::kCannotConnect; break;
        case kit::ErrorCode::Cancelled: code = TencentUrlError::kCancelled; break;
        case kit::ErrorCode::InvalidArgument: code = TencentUrlError::kBadUrl; break;
        case kit::ErrorCode::Http: code = TencentUrlError::kBadServerResponse; break;
        case kit::ErrorCode::Io: code = TencentUrlError::kCannotWriteFile; break;
        default: break;
    }
    return TencentError{kTencentUrlErrorDomain, code, kit::Dictionary{{"error_msg", error.message}}};
}
