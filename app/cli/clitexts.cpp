// English explanations of the program's own texts, which stay as the models and the account
// service word them.
#include "app/cli/clicontext.h"

#include <QHash>

namespace {

// Translates the program's Chinese messages into short English explanations. A fixed table pairs
// the beginning of a message with its English wording. The lookup compares the given text with the
// entries in table order and returns the English of the first one that fits. The table is
// constant, so a call depends on nothing but its argument.
struct TExplained {
    // Compared as a prefix, so an entry can stop before the part of a message that varies, such as
    // a number or a file name.
    const char* text; // the start of the program's text
    const char* english;
};

// The first match wins, so an entry that is itself the beginning of another must stand after the
// longer one. "XLS 文件最多" and "XLSX 文件最多" do not clash: the space after XLS differs from the X.
const TExplained kTexts[] = {
    // Account service answers.
    {"服务端无响应当前服务请求！", "the account service did not answer"},
    {"未知的服务响应！", "the account service's answer was not understood"},
    {"网络故障，在线登录失败！", "network failure, the login failed"},
    {"注册成功！", "registered"},
    {"用户登录成功！", "logged in"},
    {"修改密码成功！", "password changed"},
    {"密码找回请求已发送！", "password reset requested"},
    {"系统异常，未知错误！", "the account service failed"},
    {"登录失败，系统未知错误！", "the account service failed"},
    {"修改密码失败，系统未知错误！", "the account service failed"},
    {"参数格式错误！", "the request was malformed"},
    {"参数格式无效！", "the request was malformed"},
    {"注册帐号已存在！", "the account exists already"},
    {"此账号已被禁用！", "the account is disabled"},
    {"原密码错误！", "the current password is wrong"},
    {"无此账号或密码错误，请检查您的输入！", "no such account, or a wrong password"},
    {"登录回话已失效，请重新登录！", "the session has expired; log in again"},
    {"无效版本号，此版本已废弃，请下载最新！",
     "this version is no longer accepted by the account service"},
    {"当前版本不可用，请下载最新版！", "this version is no longer accepted by the account service"},
    {"无效签名！", "the account service refused the request's signature"},
    {"系统异常，签名错误！", "the account service refused the request's signature"},
    // Local account data.
    {"初始化用户数据失败！", "the account's database could not be created"},
    {"访问本地用户账户数据失败！", "the account's database could not be opened"},
    {"账户名不能为空！", "the account name is empty"},
    {"账户名不能以“.”开头！", "an account name cannot start with a dot"},
    {"账户名不能包含“/”或“\\”！", "an account name cannot hold / or \\"},
    {"账户名不能包含控制字符！", "an account name cannot hold control characters"},
    {"数据库未连接", "the account's database is not open"},
    {"无法打开客户数据集。", "the customer data cannot be read"},
    // Passwords, as the account dialogs word them.
    {"您所输入的密码过短！", "a password needs at least 6 characters"},
    {"新密码和原密码未改变！", "the new password is the current one"},
    // Lookups and crawls.
    {"请确认此同行是否存在？", "no such shop was found"},
    {"本页评价超过", "the rating page lists more ratings than [web] maxratings; the rest are not "
                     "read"},
    {"另一个程序正在更新此账号的同行客户",
     "another harvest is running on this account; harvest --wait waits for it to end"},
    {"无法锁定同行客户更新", "the account's harvest lock cannot be taken"},
    // Exports.
    {"无法写入文件", "cannot write the file"},
    {"没有文件名", "no file name"},
    {"没有可导出的数据", "nothing to export"},
    {"XLS 文件最多", "too many columns for an XLS file"},
    {"XLSX 文件最多", "too many columns for an XLSX file"},
    {"无法创建 XLSX 工作簿", "cannot create the XLSX workbook"},
    {"无法添加工作表", "cannot add the worksheet"},
};

} // namespace

QString ExplainProgramText(const QString& text) {
    // The entries are plain char strings decoded as UTF-8 here, so this source file has to stay
    // UTF-8 or the Chinese texts stop matching.
    for (const TExplained& t : kTexts)
        if (text.startsWith(QString::fromUtf8(t.text)))
            return QString::fromUtf8(t.english);
    return {};
}
