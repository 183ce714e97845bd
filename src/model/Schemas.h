#pragma once

#include "Schema.h"

namespace quimo {

// The eight versions of the store's schema, as data. Each version lists its
// record types in order: Project, FileRule, HistoryEntry, VaultRecord,
// MemoryEntry, StashEntry, and from version 7 Template. Later versions only add
// fields and types:
//   2: HistoryEntry.voiceQuote
//   3: StashEntry.sourceDomain
//   4: HistoryEntry.isPending (required, default false)
//   5: HistoryEntry.action, HistoryEntry.originalFilename
//   6: HistoryEntry.currentFilePath and the nine identity fields
//   7: Template, Project.templates
//   8: StashEntry.identityDeviceId, identityFileId, identityCreatedAt (optional)
// (HistoryEntry's added fields go before vaultRecord, which stays last.)
// Only SchemaV8 has record classes; the older versions serve the migration.
namespace SchemaV1 { SchemaPtr schema(); }
namespace SchemaV2 { SchemaPtr schema(); }
namespace SchemaV3 { SchemaPtr schema(); }
namespace SchemaV4 { SchemaPtr schema(); }
namespace SchemaV5 { SchemaPtr schema(); }
namespace SchemaV6 { SchemaPtr schema(); }
namespace SchemaV7 { SchemaPtr schema(); }
namespace SchemaV8 { SchemaPtr schema(); }

// SchemaVn::schema() for n in 1...8; null otherwise.
SchemaPtr schemaVersion(int n);

} // namespace quimo
