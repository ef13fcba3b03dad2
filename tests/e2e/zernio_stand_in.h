#pragma once

// The Zernio stand-in's answers for posting one clip: the account list, the upload's presigned address, the
// upload itself and the post. Tests answer the profile list themselves (with or without a key check).
#include <string>

#include "base/json.h"
#include "support/stub_server.h"

namespace qv::testing {

inline void serve_zernio_posting(StubServer& zernio, const std::string& file_name) {
    zernio.on("GET", "/api/v1/accounts",
              StubResponse::json(200, R"({"accounts":[{"_id":"a1","platform":"twitter","profileId":"p1",)"
                                      R"("platformIdentifier":"@canal"}]})"));
    zernio.on("POST", "/api/v1/media/presign", [&zernio, file_name](const RecordedRequest&) {
        return StubResponse::json(200, Json{{"uploadUrl", zernio.url("/bucket/" + file_name + "?X-Sig=abc")},
                                            {"publicUrl", "https://cdn.example/" + file_name}}
                                           .dump());
    });
    zernio.on("PUT", "/bucket/" + file_name, StubResponse::text(200, ""));
    zernio.on("POST", "/api/v1/posts", StubResponse::json(201, R"({"id":"post-1"})"));
}

}  // namespace qv::testing
