#pragma once

// Raises the soft limit of open descriptors to the hard one, so that clients of the status API
// and FTP sessions never leave a terminal without a descriptor to reconnect with (systemd's soft
// default is 1024).
void raiseOpenFileLimit();
