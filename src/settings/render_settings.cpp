// Storage for the process-wide rendering options.
#include "settings/render_settings.h"

namespace ostrel {

RenderSettings& render_settings() {
    static RenderSettings settings;
    return settings;
}

}  // namespace ostrel
