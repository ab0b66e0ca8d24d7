// base64_encode, base64_decode and the md5_* and sha1_* builtins.
#pragma once

void Digest_RegisterFunctions();
