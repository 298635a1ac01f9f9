// WebView2.h includes the Windows SDK's EventToken.h for the token its add_/remove_ event methods pass; mingw-w64
// does not ship that header, so the Windows build supplies the one type it declares.
#pragma once

typedef struct EventRegistrationToken {
  __int64 value;
} EventRegistrationToken;
