#pragma once
// Attachment files: one encrypted file per attachment in the data folder's
// "files" folder. The operations on them are the FolderStore's
// (list_attachments, read_attachment, store_attachment, discard_attachment,
// rekey_attachment; folder_store.h), written here.
//
// An attachment file is an age file (encrypted to every recipient of
// "app/recipients.txt" when it was stored or last re-keyed) over a ustar tar
// holding exactly one regular file: the entry "files/<ID>.<ext>" with the
// attachment's bytes. The file's own name is 32 random lower-case hex digits
// and ".tar.age"; only "app/attachments.json" (attachment_map.h) and the
// entry inside the file link the two. Each is written through
// formats::write_encrypted_verified beside its name, then renamed into place.
#include "core/vault/attachment_map.h"
