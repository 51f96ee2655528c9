#pragma once

#include "store/swunidriver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A program folder in a temporary directory with the shipped template, and a driver on it.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path() + QStringLiteral("/");
        QDir().mkpath(Root + QStringLiteral("template"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TROVEX_SOURCE_DIR "/share/template/createdb.sql"),
                                Root + QStringLiteral("template/createdb.sql")));
        Db.SetProgramFolder(Root);
    }

    void WriteTemplate(const QByteArray& text) {
        QFile f(Root + QStringLiteral("template/createdb.sql"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // A connected account database made from the template.
    void OpenAccountDb() {
        const QString path = Root + QStringLiteral("account/u/data.db");
        ASSERT_TRUE(Db.CreateDataBase(path));
        Db.SetConnectionString(path);
        ASSERT_TRUE(Db.Conntect());
    }

    QTemporaryDir FTmp;
    QString Root;
    TSWUniDriver Db;
};
