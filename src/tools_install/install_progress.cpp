/*
 * Builds the JSON payload of a progress event by copying the record's four fields under fixed
 * keys.
 */
#include "tools_install/install_progress.h"

namespace qv::tools_install {

Json install_progress_json(const InstallProgress& progress) {
    Json out = Json::object();
    out["step"] = progress.step;
    out["phase"] = progress.phase;
    out["downloaded"] = progress.downloaded;
    out["total"] = progress.total;
    return out;
}

}  // namespace qv::tools_install
