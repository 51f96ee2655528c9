/*
 * Declares the commands of the command-line program, all with one signature so that main.cpp can
 * keep them in a table of function pointers and choose one by name. Apart from a request for help,
 * main passes the words on unchecked.
 */
#pragma once

#include "app/cli/clicontext.h"

// Each command gets the words after its name, checks them, logs in (TCliContext::Login)
// and returns the process exit code.
int CmdRegister(TCliContext& ctx, const QStringList& words);
int CmdLookupShop(TCliContext& ctx, const QStringList& words);
int CmdFindCustomers(TCliContext& ctx, const QStringList& words);
int CmdListCustomers(TCliContext& ctx, const QStringList& words);
int CmdFindPeers(TCliContext& ctx, const QStringList& words);
int CmdListPeers(TCliContext& ctx, const QStringList& words);
int CmdClasses(TCliContext& ctx, const QStringList& words);
int CmdExport(TCliContext& ctx, const QStringList& words);
// This one and CmdSetting are exceptions to the login: they stop at TCliContext::OpenSession.
int CmdCategories(TCliContext& ctx, const QStringList& words);
int CmdSetting(TCliContext& ctx, const QStringList& words);
int CmdChangePassword(TCliContext& ctx, const QStringList& words);
int CmdHarvest(TCliContext& ctx, const QStringList& words);
int CmdBackup(TCliContext& ctx, const QStringList& words);
int CmdRestore(TCliContext& ctx, const QStringList& words);
int CmdContacts(TCliContext& ctx, const QStringList& words);
