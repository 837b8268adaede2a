#pragma once
// The description of the emulator's control API that GET /openapi.json answers.
#include <string>

/// An OpenAPI 3.0 document of every resource under /api/v1.
const std::string& OpenApiDocument();
