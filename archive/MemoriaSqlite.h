#pragma once

// The database engine's memory, wiped when it is freed: the records of the encrypted archive
// pass through the engine's pages, caches and buffers in clear, and a block given back unwiped
// would keep them in the heap long after the archive is closed.

namespace klavo::archivio {

// Installs the wiping allocator over the engine's default one. Only before the engine's first
// use in the process (the engine takes no allocator once it runs): the programs that open the
// archive call it at the start of main(). False when the engine was already in use.
bool InstallaMemoriaSqlite();

} // namespace klavo::archivio
