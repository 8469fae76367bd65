#pragma once
// The demo data set a new database starts with: three books, distributors (one direct-sales
// channel), interest subjects of each book on both sides, five operators (one administrator) with different
// rights, verification mode 2 and a dozen settings in several states.

#include <QString>

class HostDatabase;

// Every demo operator gets this password; the installation guide prints it. Override with the
// environment variable KVHOST_DEMO_PASSWORD before the first start.
QString DemoPassword();

void SeedDemoData(HostDatabase& db);
