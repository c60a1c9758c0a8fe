# The product server's trust anchor, compiled in as ":/lumora_server.cer".
#
# With QUILLON_SERVER_CA empty, a development CA is generated with openssl in
# the build tree, together with the fake server's certificate (signed by that
# CA, for 127.0.0.1 and localhost) and a second, unrelated CA with its own
# server certificate for the negative TLS tests. Private keys stay in the
# build tree and are never committed.
set(QUILLON_PKI_DIR ${CMAKE_BINARY_DIR}/pki)
file(MAKE_DIRECTORY ${QUILLON_PKI_DIR})

find_program(OPENSSL_EXECUTABLE openssl REQUIRED)

function(_quillon_openssl)
  execute_process(COMMAND ${OPENSSL_EXECUTABLE} ${ARGN}
    WORKING_DIRECTORY ${QUILLON_PKI_DIR}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "openssl ${ARGN} failed: ${err}")
  endif()
endfunction()

# _quillon_make_ca(<prefix> <common name>) -> <prefix>-ca.key/.pem, <prefix>-server.key/.pem
function(_quillon_make_ca prefix cn)
  if(EXISTS ${QUILLON_PKI_DIR}/${prefix}-server.pem)
    return()
  endif()
  file(WRITE ${QUILLON_PKI_DIR}/${prefix}-server.ext
    "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n")
  _quillon_openssl(req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650
    -subj "/CN=${cn}" -keyout ${prefix}-ca.key -out ${prefix}-ca.pem
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign")
  _quillon_openssl(req -newkey rsa:2048 -nodes -sha256 -subj "/CN=127.0.0.1"
    -keyout ${prefix}-server.key -out ${prefix}-server.csr)
  _quillon_openssl(x509 -req -in ${prefix}-server.csr -CA ${prefix}-ca.pem -CAkey ${prefix}-ca.key
    -CAcreateserial -days 3650 -sha256 -extfile ${prefix}-server.ext -out ${prefix}-server.pem)
endfunction()

_quillon_make_ca(dev "Quillon Development CA")
_quillon_make_ca(other "Unrelated Test CA")

if(QUILLON_SERVER_CA)
  configure_file(${QUILLON_SERVER_CA} ${QUILLON_PKI_DIR}/lumora_server.cer COPYONLY)
else()
  if(NOT EXISTS ${QUILLON_PKI_DIR}/lumora_server.cer)
    _quillon_openssl(x509 -in dev-ca.pem -outform DER -out lumora_server.cer)
  endif()
endif()

file(WRITE ${QUILLON_PKI_DIR}/servercert.qrc.tmp
  "<RCC>\n  <qresource prefix=\"/\">\n    <file alias=\"lumora_server.cer\">${QUILLON_PKI_DIR}/lumora_server.cer</file>\n  </qresource>\n</RCC>\n")
configure_file(${QUILLON_PKI_DIR}/servercert.qrc.tmp ${QUILLON_PKI_DIR}/servercert.qrc COPYONLY)
set(QUILLON_CA_QRC ${QUILLON_PKI_DIR}/servercert.qrc CACHE INTERNAL "")
