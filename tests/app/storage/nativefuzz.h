#pragma once
#include <cstddef>
#include <cstdint>

// One fuzz input: read as a native document (record by record, page by
// page, objects built from the records) and as RTF text. Returns 0.
int nativeFuzzOne(const uint8_t *data, size_t size);
