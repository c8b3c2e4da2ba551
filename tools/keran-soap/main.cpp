// keran-soap list
// keran-soap call --url URL [--timeout-ms N] INTERFACE.OPERATION [NAME=VALUE ...]
//
// `list` prints one line per registered SOAP interface, in load order, tab-separated:
// name, namespace, operation count, "document" or "rpc", the SOAP action pattern and the
// encoding ("-" for none).
//
// `call` sends one call to URL and prints its result as JSON (an operation with in-and-out
// or out parameters prints an object: "return" and those parameters). A value is converted
// by the parameter's registered type; a class or array is given as JSON text. A value
// written @FILE is read from that file and @- from standard input (one trailing line break
// dropped, except for byte parameters). Credentials (Senha, Password, pHashAut, SeacAut and
// the like) are accepted only that way, so they never stand on a command line.
//
// Exit status: 0 when the call returned, 1 with the fault or error on standard error,
// 2 for a usage error: an unknown interface, operation or parameter, or a value that does
// not fit, is refused before anything is sent.
#include "platform/soap/client.h"
#include "tools/keran-soap/values.h"
#include "webservices/Services.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct UsageError {
    std::string why;
};

int usage(const std::string& why = {}) {
    if (!why.empty())
        std::cerr << "keran-soap: " << why << "\n";
    std::cerr << "usage: keran-soap list\n"
                 "       keran-soap call --url URL [--timeout-ms N] INTERFACE.OPERATION "
                 "[NAME=VALUE|NAME=@FILE ...]\n";
    return 2;
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Parameters that carry a password or an authentication key.
bool isCredential(std::string_view name) {
    const std::string n = lower(name);
    return n.find("senha") != std::string::npos || n.find("password") != std::string::npos ||
           n == "phashaut" || n == "seacaut";
}

std::string readSource(const std::string& source, bool bytes) {
    std::string text;
    if (source == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(source, std::ios::binary);
        if (!in)
            throw UsageError{"cannot read " + source};
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (!bytes && !text.empty() && text.back() == '\n')
        text.pop_back();
    if (!bytes && !text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

bool bytesParameter(const soap::InterfaceInfo& service, soap::TypeRef type) {
    if (type.kind == soap::Kind::Simple)
        type = soap::RemClassRegistry().require(service.unit, type.name).simple;
    return type.kind == soap::Kind::Bytes;
}

int list() {
    for (const soap::InterfaceInfo& i : soap::InvRegistry().interfaces())
        std::cout << i.name << '\t' << i.ns << '\t' << i.operations.size() << '\t'
                  << (i.document ? "document" : "rpc") << '\t' << (i.soapAction ? *i.soapAction : "-") << '\t'
                  << (i.encoding.empty() ? "-" : i.encoding) << '\n';
    return 0;
}

int call(const std::vector<std::string>& args) {
    std::string url;
    std::string target;
    long timeoutMs = 120000;
    std::vector<std::string> values;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--url" || a == "--timeout-ms") {
            if (i + 1 >= args.size())
                throw UsageError{a + " needs a value"};
            const std::string& v = args[++i];
            if (a == "--url") {
                url = v;
            } else {
                const auto r = std::from_chars(v.data(), v.data() + v.size(), timeoutMs);
                if (r.ec != std::errc() || r.ptr != v.data() + v.size() || timeoutMs <= 0)
                    throw UsageError{"--timeout-ms needs a positive number of milliseconds"};
            }
        } else if (target.empty() && a.rfind("--", 0) != 0) {
            target = a;
        } else if (!target.empty()) {
            values.push_back(a);
        } else {
            throw UsageError{"unknown option " + a};
        }
    }
    if (url.empty())
        throw UsageError{"--url is required"};
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        throw UsageError{"--url must be an http:// or https:// address"};
    const std::size_t dot = target.find('.');
    if (dot == std::string::npos)
        throw UsageError{"name the operation as INTERFACE.OPERATION"};

    const soap::InterfaceInfo* service = nullptr;
    const soap::OperationInfo* operation = nullptr;
    try {
        operation = &soap::Client::require(service, target.substr(0, dot), target.substr(dot + 1));
    } catch (const soap::Error& e) {
        throw UsageError{e.what()};
    }

    soap::Arguments arguments;
    for (const std::string& v : values) {
        const std::size_t eq = v.find('=');
        if (eq == std::string::npos || eq == 0)
            throw UsageError{"parameters are written NAME=VALUE"};
        const std::string name = v.substr(0, eq);
        std::string text = v.substr(eq + 1);
        const soap::ParamInfo* p = operation->param(name);
        if (p == nullptr || p->direction == soap::Direction::Out)
            throw UsageError{service->name + "." + operation->name + " has no parameter " + name};
        const bool fromSource = !text.empty() && text[0] == '@';
        if (isCredential(name) && !fromSource)
            throw UsageError{name + " is a credential: give it as " + name + "=@FILE or " + name + "=@-"};
        if (fromSource)
            text = readSource(text.substr(1), bytesParameter(*service, p->type));
        try {
            arguments.emplace_back(name, keransoap::FromText(service->unit, p->type, text));
        } catch (const soap::Error& e) {
            throw UsageError{name + ": " + e.what()};
        }
    }
    try {
        // Built once here so a value that does not fit is a usage error and sends nothing.
        soap::BuildRequest(*service, *operation, arguments);
    } catch (const soap::Error& e) {
        throw UsageError{e.what()};
    }

    soap::Client client(url);
    client.setTimeout(std::chrono::milliseconds(timeoutMs));
    try {
        const soap::CallResult result = client.call(service->name, operation->name, arguments);
        keransoap::Json out;
        if (result.outs.empty()) {
            out = keransoap::ToJson(result.result);
        } else {
            out = keransoap::Json::object();
            out["return"] = keransoap::ToJson(result.result);
            for (const auto& [name, value] : result.outs)
                out[name] = keransoap::ToJson(value);
        }
        std::cout << out.dump(2, ' ', false, keransoap::Json::error_handler_t::replace) << '\n';
        return 0;
    } catch (const soap::Error& e) {
        std::cerr << "keran-soap: " << e.what() << '\n';
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    try {
        webservices::RegisterServices();
        if (args[0] == "list" && args.size() == 1)
            return list();
        if (args[0] == "call")
            return call(std::vector<std::string>(args.begin() + 1, args.end()));
        return usage("unknown command " + args[0]);
    } catch (const UsageError& e) {
        return usage(e.why);
    } catch (const std::exception& e) {
        std::cerr << "keran-soap: " << e.what() << '\n';
        return 1;
    }
}
